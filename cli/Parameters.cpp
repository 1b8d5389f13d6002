// Conversion of "-p NAME=VALUE" into typed plugin parameters, with usage errors that
// list what the user could have written.
#include "Parameters.h"

#include <qnd/StringCollection.h>

#include "Commands.h"

namespace quenda {

// The declared default of such a parameter is its list of choices as one text. StringCollection
// does the splitting, and the items are taken out of the temporary, so the result does not depend
// on it.
std::vector<std::string> choicesOf(const qnd::ParameterDescription& parameter) {
  return qnd::StringCollection(parameter.defaultValue)._data;
}

void applyParameters(const qnd::Plugin& plugin, const std::vector<std::string>& assignments,
                     qnd::DataSet& ds) {
  const qnd::ParameterDescriptionList& declared = plugin.getParameters();
  for (const std::string& assignment : assignments) {
    // The split is at the first '=', so a value may hold more of them: "a=b=c" sets a to "b=c". An
    // empty value, as in "a=", passes on to the conversion.
    const std::size_t equals = assignment.find('=');
    if (equals == std::string::npos) throw UsageError("-p takes NAME=VALUE, not " + quote(assignment));
    const std::string name = assignment.substr(0, equals), value = assignment.substr(equals + 1);
    const qnd::ParameterDescription* parameter = declared.find(name);
    if (parameter == nullptr) {
      std::vector<std::string> names;
      for (const qnd::ParameterDescription& p : declared.parameters()) names.push_back(p.name);
      throw UsageError(
          quote(name) + " is not a parameter of " + plugin.name() +
          (names.empty() ? std::string(", which has none") : "; its parameters: " + quotedList(names)));
    }
    // This call both converts and stores, and false means the text did not fit the type.
    // Assignments are handled in order, so those before a bad one are already in `ds` when
    // UsageError leaves.
    if (declared.setValueFromString(ds, name, value)) continue;
    if (parameter->typeName == "StringCollection")
      throw UsageError(quote(value) + " is not a choice of " + quote(name) +
                       "; the choices: " + quotedList(choicesOf(*parameter)));
    throw UsageError(quote(value) + " is not a value of type " + parameter->typeName + " for " + quote(name));
  }
}

}  // namespace quenda
