// Plugin parameters from the command line: "-p NAME=VALUE" texts checked against the
// module's declared parameters and converted to their types into a DataSet.
#pragma once

#include <qnd/DataSet.h>
#include <qnd/Plugin.h>

#include <string>
#include <vector>

namespace quenda {

/// The choices of a StringCollection parameter, from its declared default.
std::vector<std::string> choicesOf(const qnd::ParameterDescription& parameter);

/// Sets each "NAME=VALUE" of `assignments` in `ds`, converted by the declared type of
/// parameter NAME of `plugin`. Throws UsageError naming the parameters when NAME is unknown,
/// the choices when VALUE is not an item of a StringCollection, and the type when VALUE
/// does not convert.
void applyParameters(const qnd::Plugin& plugin, const std::vector<std::string>& assignments,
                     qnd::DataSet& ds);

}  // namespace quenda
