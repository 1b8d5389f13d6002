// Parameter declarations: type names, the HTML help documents, default parameter sets
// and values given as text.
#include <qnd/Plugin.h>
#include <qnd/Property.h>
#include <qnd/ValueText.h>

#include <cctype>
#include <functional>
#include <map>

namespace qnd {

// Ties C++ types to the text names that parameter declarations use, and turns default or user text
// into typed DataSet values. addDescription stores a declaration together with its generated HTML
// help. buildDefaultDataSet and setValueFromString later look the stored type name up in the table
// from setters() and run the matching parser. The type names are therefore shared keys: a
// specialisation here, an entry in setters() and, where wanted, a readable name in displayType
// must spell them alike.
template <>
std::string typeName<std::string>() {
  return "string";
}
template <>
std::string typeName<int>() {
  return "int";
}
template <>
std::string typeName<unsigned int>() {
  return "unsigned int";
}
template <>
std::string typeName<long>() {
  return "long";
}
template <>
std::string typeName<bool>() {
  return "bool";
}
template <>
std::string typeName<double>() {
  return "double";
}
template <>
std::string typeName<float>() {
  return "float";
}
template <>
std::string typeName<StringCollection>() {
  return "StringCollection";
}
template <>
std::string typeName<Color>() {
  return "color";
}
template <>
std::string typeName<Coord>() {
  return "coord";
}
template <>
std::string typeName<Size>() {
  return "size";
}
template <>
std::string typeName<std::vector<int>>() {
  return "vector<int>";
}
template <>
std::string typeName<std::vector<std::string>>() {
  return "vector<string>";
}
// This name has no entry in setters(), so a graph parameter gets no value from
// buildDefaultDataSet, and setValueFromString returns false for it.
template <>
std::string typeName<Graph*>() {
  return "graph";
}
// The names of the property pointer types, from here on, have no entry in setters() either, so
// such parameters cannot be given as text.
template <>
std::string typeName<StringProperty*>() {
  return "StringProperty";
}
template <>
std::string typeName<IntegerProperty*>() {
  return "IntegerProperty";
}
template <>
std::string typeName<BooleanProperty*>() {
  return "BooleanProperty";
}
template <>
std::string typeName<DoubleProperty*>() {
  return "DoubleProperty";
}
template <>
std::string typeName<ColorProperty*>() {
  return "ColorProperty";
}
template <>
std::string typeName<LayoutProperty*>() {
  return "LayoutProperty";
}
template <>
std::string typeName<SizeProperty*>() {
  return "SizeProperty";
}
template <>
std::string typeName<IntegerVectorProperty*>() {
  return "IntegerVectorProperty";
}
template <>
std::string typeName<StringVectorProperty*>() {
  return "StringVectorProperty";
}

namespace {

// The class names paramtable, help and b are the ones written by row() and
// generateParameterHTMLDocumentation, so a renaming has to be made in both places.
const char* const kStyle =
    ".body { font-family: \"Segoe UI\", Candara, \"Bitstream Vera Sans\", \"DejaVu Sans\", "
    "\"Bitstream Vera Sans\", \"Trebuchet MS\", Verdana, \"Verdana Ref\", sans-serif; }\n"
    ".paramtable { width: 100%; border: 0px; border-bottom: 1px solid #C9C9C9; padding: 5px; }\n"
    ".help { font-style: italic; font-size: 90%; }\n"
    ".b { padding-left: 5px; }\n";

std::string escapeHtml(const std::string& text) {
  std::string out;
  // The input is read one character at a time into a separate string, so the ampersand of an
  // entity just written is not escaped again.
  for (char c : text) {
    switch (c) {
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '&':
        out += "&amp;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

bool isWholeDocument(const std::string& help) {
  // The conversion to unsigned char matters here and below: the character functions are undefined
  // for negative values, which a plain char can hold for non-ASCII bytes.
  size_t i = 0;
  while (i < help.size() && std::isspace(static_cast<unsigned char>(help[i]))) ++i;
  static const std::string doctype = "<!doctype html";
  // i is at most help.size(), so the subtraction cannot wrap, and the test keeps help[i + k]
  // inside the text in the loop below.
  if (help.size() - i < doctype.size()) return false;
  for (size_t k = 0; k < doctype.size(); ++k)
    if (std::tolower(static_cast<unsigned char>(help[i + k])) != doctype[k]) return false;
  return true;
}

// The readable name of a value type in the documentation.
std::string displayType(const std::string& name, const std::string& typeName) {
  if (typeName == "string") {
    // Searching backwards from position 0 can match at the very start alone, so this is a prefix
    // test: file::input is shown as a pathname, while myfile::input stays a string.
    if (name.rfind("file::", 0) == 0) return "pathname";
    if (name.rfind("dir::", 0) == 0) return "directory pathname";
    return "string";
  }
  static const std::map<std::string, std::string> names = {{"StringCollection", "String Collection"},
                                                           {"int", "integer"},
                                                           {"unsigned int", "unsigned integer"},
                                                           {"long", "integer"},
                                                           {"bool", "Boolean"},
                                                           {"double", "floating point number"},
                                                           {"float", "floating point number"},
                                                           {"coord", "coordinates"}};
  auto it = names.find(typeName);
  // A type without a readable name is shown under its own, so color appears as color.
  return it == names.end() ? typeName : it->second;
}

// The value is inserted as HTML, so callers with plain text pass it through escapeHtml first.
void row(std::string& doc, const std::string& label, const std::string& value) {
  doc += "<tr><td><b>" + label + "</b></td><td class=\"b\">" + value + "</td></tr>";
}

// Parses text into a DataSet value of the named parameter type.
using Setter = std::function<bool(DataSet&, const std::string&, const std::string&)>;

template <typename T>
Setter setterOf() {
  return [](DataSet& ds, const std::string& key, const std::string& text) {
    T value;
    // The value is stored after a successful parse, so text that cannot be read leaves the DataSet
    // as it was.
    if (!ValueText<T>::fromString(text, value)) return false;
    ds.set(key, value);
    return true;
  };
}

const std::map<std::string, Setter>& setters() {
  // The table is built on the first call, so it does not depend on the order in which static
  // objects of different files are initialised.
  static const std::map<std::string, Setter> table = {
      {"string", setterOf<std::string>()},
      {"int", setterOf<int>()},
      {"bool", setterOf<bool>()},
      {"double", setterOf<double>()},
      {"color", setterOf<Color>()},
      {"coord", setterOf<Coord>()},
      {"size", setterOf<Size>()},
      {"vector<int>", setterOf<std::vector<int>>()},
      {"vector<string>", setterOf<std::vector<std::string>>()},
      {"unsigned int",
       [](DataSet& ds, const std::string& key, const std::string& text) {
         // The text is parsed as a double, which holds every unsigned int exactly. The range is
         // tested before the conversion, since converting a value out of range is undefined. The
         // last comparison rejects fractions: 3.5 converts to 3, which differs from 3.5.
         double v;
         if (!ValueText<double>::fromString(text, v) || v < 0 || v > 4294967295.0 ||
             v != static_cast<unsigned int>(v))
           return false;
         ds.set(key, static_cast<unsigned int>(v));
         return true;
       }},
      {"long",
       [](DataSet& ds, const std::string& key, const std::string& text) {
         // The text goes through the int parser, so the accepted range is that of int even where
         // long is wider.
         int v;
         if (!ValueText<int>::fromString(text, v)) return false;
         ds.set(key, static_cast<long>(v));
         return true;
       }},
      {"float",
       [](DataSet& ds, const std::string& key, const std::string& text) {
         // The conversion to float rounds, so the stored number can differ slightly from the text.
         double v;
         if (!ValueText<double>::fromString(text, v)) return false;
         ds.set(key, static_cast<float>(v));
         return true;
       }},
  };
  return table;
}

}  // namespace

std::string ParameterDescriptionList::generateParameterHTMLDocumentation(
    const std::string& name, const std::string& help, const std::string& typeName,
    const std::string& defaultValue, const std::string& valuesDescription, ParameterDirection direction) {
  // Help that is already a full HTML page is returned untouched, so the type, default and
  // direction rows are not added to it.
  if (isWholeDocument(help)) return help;
  std::string doc = "<!DOCTYPE html><html><head><style type=\"text/css\">";
  doc += kStyle;
  doc += "</style></head><body><table border=\"0\" class=\"paramtable\">";
  row(doc, "type", escapeHtml(displayType(name, typeName)));
  // The values description and the help text go in unescaped, so they may carry markup; the type
  // and default are escaped.
  if (!valuesDescription.empty()) row(doc, "values", valuesDescription);
  std::string shownDefault = defaultValue;
  // A StringCollection default holds the choices as well, and the row shows just the current one.
  if (typeName == "StringCollection") shownDefault = StringCollection(defaultValue).getCurrentString();
  if (!shownDefault.empty()) row(doc, "default", escapeHtml(shownDefault));
  // A parameter that is neither output nor input/output gets no direction row.
  if (direction == OUT_PARAM) row(doc, "direction", "output");
  if (direction == INOUT_PARAM) row(doc, "direction", "input/output");
  doc += "</table>";
  if (!help.empty()) doc += "<p class=\"help\">" + help + "</p>";
  doc += "</body></html>";
  return doc;
}

void ParameterDescriptionList::addDescription(const std::string& name, const std::string& typeName,
                                              const std::string& help, const std::string& defaultValue,
                                              bool mandatory, ParameterDirection direction,
                                              const std::string& valuesDescription) {
  // The first declaration of a name wins; a later one with the same name is ignored without a
  // message.
  if (find(name) != nullptr) return;
  // The generator takes help before typeName, the reverse of this method. Both are strings, so the
  // compiler would not notice a swap.
  parameters_.push_back(
      {name, typeName,
       generateParameterHTMLDocumentation(name, help, typeName, defaultValue, valuesDescription, direction),
       defaultValue, mandatory, direction});
}

const ParameterDescription* ParameterDescriptionList::find(const std::string& name) const {
  for (const auto& p : parameters_)
    if (p.name == name) return &p;
  return nullptr;
}

void ParameterDescriptionList::buildDefaultDataSet(DataSet& ds) const {
  for (const auto& p : parameters_) {
    // An output parameter is filled by the plugin, so it gets no starting value.
    if (p.direction == OUT_PARAM) continue;
    // StringCollection is built from its declared text here because it has no entry in setters().
    if (p.typeName == "StringCollection") {
      ds.set(p.name, StringCollection(p.defaultValue));
      continue;
    }
    // An empty default means no value, and the key is left out of the set. For a string it is a
    // value in its own right, so the key is set to an empty string.
    if (p.defaultValue.empty() && p.typeName != "string") continue;
    auto it = setters().find(p.typeName);
    // The setter's result is dropped, so a default that cannot be parsed leaves the parameter
    // unset.
    if (it != setters().end()) it->second(ds, p.name, p.defaultValue);
  }
}

bool ParameterDescriptionList::setValueFromString(DataSet& ds, const std::string& name,
                                                  const std::string& text) const {
  const ParameterDescription* p = find(name);
  if (p == nullptr) return false;
  if (p->typeName == "StringCollection") {
    // The collection is rebuilt from the declared default, so the stored value carries the
    // declared choices with the new current one. A refused text leaves ds unchanged.
    StringCollection collection(p->defaultValue);
    if (!collection.setCurrent(text)) return false;
    ds.set(name, collection);
    return true;
  }
  auto it = setters().find(p->typeName);
  // A type without a setter and a text that does not parse give the same answer, false.
  return it != setters().end() && it->second(ds, name, text);
}

WithParameter::~WithParameter() = default;
WithDependency::~WithDependency() = default;

}  // namespace qnd
