// The co-authorship options of `quenda import` (links, identity, the author maximum and
// pair budget, years, aliases, report, filters, communities), declared on its command.
#pragma once

#include <CLI/CLI.hpp>

#include "Analysis.h"

namespace quenda {

/// Declares the options of `request` on the import command.
void addAnalysisOptions(CLI::App& import, AnalysisRequest& request);

}  // namespace quenda
