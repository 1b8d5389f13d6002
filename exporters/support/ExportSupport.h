// What every export module shares, the built-in ones and the HTML plugin alike: text made
// valid UTF-8 (and escaped for JSON), a typed view of each property's values, the meaning of
// the rendering properties (position, size, colour, glyph, label placement) and the view of
// a graph that a drawing starts from.
#pragma once

#include <qnd/Color.h>
#include <qnd/Coord.h>
#include <qnd/Graph.h>
#include <qnd/PluginProgress.h>
#include <qnd/Property.h>

#include <cstdint>
#include <ostream>
#include <pugixml.hpp>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "Text.h"

namespace quenda::exporters {

/// The value types a property can hold, as the host names them.
enum class ValueKind {
  String,
  Integer,
  Boolean,
  Double,
  Color,
  Layout,
  Size,
  IntegerVector,
  StringVector,
  Other
};

/// The kind of a property, from its type name; Other for a type this program does not know.
ValueKind valueKind(const qnd::PropertyInterface& property);

/// One property of the graph with typed access to its values. Which typed accessor may be
/// called depends on `kind`; the text form (getNodeStringValue) works for every kind.
struct Column {
  const qnd::PropertyInterface* property = nullptr;  // the graph's property
  ValueKind kind = ValueKind::Other;                 // what its values are

  const std::string& name() const { return property->name(); }
  template <typename T>
  const qnd::TypedProperty<T>& typed() const {
    return static_cast<const qnd::TypedProperty<T>&>(*property);
  }
};

/// The shortest decimal text that reads back as the same double; "0" for NaN and infinities,
/// which no graph format can carry.
std::string number(double value);

/// Every property of the graph in creation order, each with its kind.
std::vector<Column> columnsOf(const qnd::Graph& graph);

/// The value of the node or edge `e` in `property`.
template <typename T, typename Element>
decltype(auto) valueOf(const qnd::TypedProperty<T>& property, Element e) {
  if constexpr (std::is_same_v<Element, qnd::node>)
    return property.getNodeValue(e);
  else
    return property.getEdgeValue(e);
}

/// The text form of the value of the node or edge `e` in the column, for every kind.
template <typename Element>
std::string stringValue(const Column& column, Element e) {
  if constexpr (std::is_same_v<Element, qnd::node>)
    return column.property->getNodeStringValue(e);
  else
    return column.property->getEdgeStringValue(e);
}

/// The value of `e` as the XML formats write it: strings as they are, integers,
/// booleans ("true", "false") and doubles in decimal, other kinds in their text form.
template <typename Element>
std::string plainText(const Column& column, Element e) {
  switch (column.kind) {
    case ValueKind::String:
      return valueOf(column.typed<std::string>(), e);
    case ValueKind::Integer:
      return std::to_string(valueOf(column.typed<int>(), e));
    case ValueKind::Boolean:
      return valueOf(column.typed<bool>(), e) ? "true" : "false";
    case ValueKind::Double:
      return number(valueOf(column.typed<double>(), e));
    default:
      return stringValue(column, e);
  }
}

/// Appends the value of `e` to `out` in a format's own spelling, which `Spelling` gives:
/// `boolean(out, b)`, `real(out, d)` and `text(out, s)` for the kinds without a spelling of
/// their own. Stored strings go through `cache`, so that each distinct one is escaped once;
/// integers are written in decimal (appendInteger of the streaming text).
template <typename Spelling, typename Out, typename Element, typename Cache>
void appendTypedValue(Out& out, const Column& column, Element e, Cache& cache) {
  switch (column.kind) {
    case ValueKind::String:
      return cache.append(out, valueOf(column.typed<std::string>(), e));
    case ValueKind::Integer:
      return appendInteger(out, valueOf(column.typed<int>(), e));
    case ValueKind::Boolean:
      return Spelling::boolean(out, valueOf(column.typed<bool>(), e));
    case ValueKind::Double:
      return Spelling::real(out, valueOf(column.typed<double>(), e));
    default:
      return Spelling::text(out, stringValue(column, e));
  }
}

/// The same, with the texts of doubles from `reals` (a RealText) and those of string lists
/// from `lists` (an EscapedText of the lists, in the text form the format writes them in).
template <typename Spelling, typename Out, typename Element, typename Cache, typename Reals, typename Lists>
void appendTypedValue(Out& out, const Column& column, Element e, Cache& cache, Reals& reals, Lists& lists) {
  switch (column.kind) {
    case ValueKind::Double:
      return reals.append(out, valueOf(column.typed<double>(), e));
    case ValueKind::StringVector:
      return lists.append(out, valueOf(column.typed<std::vector<std::string>>(), e));
    default:
      return appendTypedValue<Spelling>(out, column, e, cache);
  }
}

/// Whether the node or edge `e` holds a value of its own in the column (hasNonDefaultValue),
/// read from the typed value for the common kinds, which costs less than asking the property.
template <typename Element>
bool holdsOwnValue(const Column& column, Element e) {
  auto differs = [&](const auto& property) {
    if constexpr (std::is_same_v<Element, qnd::node>)
      return !(property.getNodeValue(e) == property.getNodeDefaultValue());
    else
      return !(property.getEdgeValue(e) == property.getEdgeDefaultValue());
  };
  switch (column.kind) {
    case ValueKind::String: {
      // The host hands out its default itself for an element without a value of its own.
      const auto& p = column.typed<std::string>();
      if constexpr (std::is_same_v<Element, qnd::node>)
        return &p.getNodeValue(e) != &p.getNodeDefaultValue() && differs(p);
      else
        return &p.getEdgeValue(e) != &p.getEdgeDefaultValue() && differs(p);
    }
    case ValueKind::Integer:
      return differs(column.typed<int>());
    case ValueKind::Boolean:
      return differs(column.typed<bool>());
    case ValueKind::Double:
      return differs(column.typed<double>());
    default:
      return column.property->hasNonDefaultValue(e);
  }
}

/// How a format writes one of its fields (a key, an attribute, a member) on one element kind.
enum class Presence {
  Own,         ///< where the element holds a value of its own (hasNonDefaultValue)
  Everywhere,  ///< on every element
  Nowhere      ///< on none
};

/// The fields a format writes on each node (or edge, after `Element`), found element by
/// element as the writer goes, so that the memory for writing does not grow with the graph.
/// A field that many elements hold (a name, a year, a publication key) is asked of each
/// element, one comparison of its typed value. The elements of a field that few hold are
/// listed once (forEachNonDefaultNode, forEachNonDefaultEdge) and met in id order: a
/// bibliography's hundreds of per-field properties, each held by a few publications, cost
/// their values and not their number times the nodes.
template <typename Element>
class PresentFields {
 public:
  /// One field of the format: its column and where it is written.
  struct Field {
    const Column* column;
    Presence presence;
  };
  /// The positions of an element's fields in the list given to the constructor.
  struct Range {
    const uint32_t* first;
    const uint32_t* last;
    const uint32_t* begin() const { return first; }
    const uint32_t* end() const { return last; }
  };

  PresentFields(const qnd::Graph& graph, const std::vector<Field>& fields);
  /// The fields written on `e` (an element of the graph), as positions in increasing order;
  /// valid until the next call. Elements asked in increasing id order (as the graph lists
  /// them) cost the fewest steps; any order gives the right answer.
  Range of(Element e) const;

 private:
  // A field asked of each element: written everywhere, or where the element holds a value.
  struct Asked {
    uint32_t field;
    const Column* column;  // null: written on every element
  };
  // A field held by few elements: their ids, and the next one to meet.
  struct Listed {
    uint32_t field;
    std::vector<unsigned int> ids;
    std::size_t next = 0;
  };
  void seek(Listed& listed, unsigned int id) const;

  std::vector<Asked> asked_;
  mutable std::vector<Listed> listed_;
  // The listed fields as (next id, position in listed_), smallest id first.
  mutable std::vector<std::pair<unsigned int, uint32_t>> queue_;
  mutable unsigned int last_ = 0;
  // Every element has the same fields: those in scratch_.
  bool unconditional_ = false;
  mutable std::vector<uint32_t> found_, scratch_;
};

/// The PresentFields of a format's own list of fields, each with its `column`; `presence(field)`
/// says where the field is written.
template <typename Element, typename F, typename How>
PresentFields<Element> presentFields(const qnd::Graph& graph, const std::vector<F>& fields, How presence) {
  std::vector<typename PresentFields<Element>::Field> where;
  where.reserve(fields.size());
  for (const F& f : fields) where.push_back({f.column, presence(f)});
  return PresentFields<Element>(graph, where);
}

/// Whether a format writes the column's values on every node (edge): when some node (edge)
/// holds a value of its own, or when their default is not the value type's empty value
/// (as for a glyph number set on all nodes at once). Otherwise the values say nothing.
bool carriesNodeValues(const Column& column);
bool carriesEdgeValues(const Column& column);

/// Whether the column's node (edge) default says something of its own: it is not the value
/// type's empty value, as for a glyph number set on all nodes at once. A format without
/// default declarations writes such a default on every element; otherwise an element gets a
/// value only where it holds one of its own.
bool meaningfulNodeDefault(const Column& column);
bool meaningfulEdgeDefault(const Column& column);

/// The progress of an export over nodes and edges, reported every few thousand elements.
class ExportProgress {
 public:
  ExportProgress(qnd::PluginProgress* progress, const qnd::Graph& graph)
      : progress_(progress), total_(graph.numberOfNodes() + graph.numberOfEdges()) {}
  /// One more element written.
  void step() {
    if (progress_ != nullptr && ++done_ % 4096 == 0)
      progress_->progress(static_cast<int>(done_), static_cast<int>(total_));
  }

 private:
  qnd::PluginProgress* progress_;
  unsigned int total_;
  unsigned int done_ = 0;
};

/// The glyphs a node can be drawn as. The host's "viewShape" numbers them:
/// 0 circle, 1 square, 2 triangle, 3 diamond, 4 rounded square, 5 hexagon, 6 pentagon;
/// any other number draws a circle.
enum class Glyph {
  Circle = 0,
  Square = 1,
  Triangle = 2,
  Diamond = 3,
  RoundedSquare = 4,
  Hexagon = 5,
  Pentagon = 6
};
Glyph glyphOf(int viewShape);

/// Where a label goes relative to its node. The host's "viewLabelPosition" numbers them:
/// 0 centred on the node, 1 above, 2 below, 3 left, 4 right; any other number centres.
enum class LabelPosition { Center = 0, Top = 1, Bottom = 2, Left = 3, Right = 4 };
LabelPosition labelPositionOf(int viewLabelPosition);

/// The rendering properties of a graph, read once; a property the graph lacks (or holds
/// with another type) gives the same answer for every element.
class Look {
 public:
  explicit Look(const qnd::Graph& graph);

  qnd::Coord position(qnd::node n) const;
  /// Width and height of the node's glyph, in layout units.
  qnd::Size size(qnd::node n) const;
  qnd::Color color(qnd::node n) const;
  qnd::Color color(qnd::edge e) const;
  Glyph glyph(qnd::node n) const;
  LabelPosition labelPosition(qnd::node n) const;
  /// The label: "viewLabel", empty when there is none.
  std::string label(qnd::node n) const;
  std::string label(qnd::edge e) const;
  /// The texture's resource path (":/…"), empty when there is none.
  std::string texture(qnd::node n) const;

  bool hasLayout() const { return layout_ != nullptr; }
  /// True when some node has a size of its own ("viewSize" set somewhere).
  bool hasSizes() const;
  /// True when some edge has a colour of its own.
  bool hasEdgeColors() const;
  /// True when the graph says where labels go ("viewLabelPosition").
  bool hasLabelPositions() const { return labelPosition_ != nullptr; }

 private:
  const qnd::TypedProperty<qnd::Coord>* layout_;
  const qnd::TypedProperty<qnd::Size>* size_;
  const qnd::TypedProperty<qnd::Color>* color_;
  const qnd::TypedProperty<int>* shape_;
  const qnd::TypedProperty<int>* labelPosition_;
  const qnd::TypedProperty<std::string>* label_;
  const qnd::TypedProperty<std::string>* texture_;
};

/// Node positions for a drawing, indexed by node id: the layout's, with coordinates that are
/// not finite put at 0; or, when the graph has no layout or its layout puts every node on
/// one point (a graph that was never laid out), the nodes in creation order on a square grid,
/// rows one unit apart and columns as wide as the labels need, so that a drawing still
/// shows each of them.
std::vector<qnd::Coord> drawingPositions(const qnd::Graph& graph, const Look& look);

/// How a laid-out graph becomes a drawing: the layout's typical edge length, which sets the
/// scale, and the size each node's glyph is drawn at.
class DrawingScale {
 public:
  /// `positions` as drawingPositions gives them.
  DrawingScale(const qnd::Graph& graph, const Look& look, const std::vector<qnd::Coord>& positions);
  /// The median length of the edges whose ends lie apart (or, without such edges, the spacing
  /// the nodes would have on a grid over their bounding box), in layout units; always > 0.
  double unit() const { return unit_; }
  /// The glyph's width and height in layout units: the node's "viewSize" when the graph gives
  /// sizes, else a size in proportion to the edge length, the same for every node.
  qnd::Size glyphSize(qnd::node n) const;

 private:
  const Look& look_;
  double unit_ = 1;
  bool ownSizes_ = false;
};

/// What a drawing reads of a graph before it writes anything: the properties, the rendering
/// properties, where each node goes and at what scale, and whether there are labels at all.
/// Read once per export; the scale refers to the look and the positions, so it stays in place.
struct ExportView {
  explicit ExportView(const qnd::Graph& graph);
  ExportView(const ExportView&) = delete;
  ExportView& operator=(const ExportView&) = delete;

  const std::vector<Column> columns;        ///< columnsOf the graph
  const Look look;                          ///< the rendering properties
  const std::vector<qnd::Coord> positions;  ///< drawingPositions, by node id
  const DrawingScale scale;                 ///< edge length and glyph sizes of the positions
  const bool labels;                        ///< whether the graph has "viewLabel"
};

/// Writes an XML document element by element: the caller fills `element()`, `flush` prints it
/// and clears the scratch document, so a large graph never sits in memory as one tree.
class XmlStream {
 public:
  explicit XmlStream(std::ostream& os) : os_(os) {}
  /// A fresh element in the scratch document; one at a time.
  pugi::xml_node element(const char* name);
  /// Prints the element at `depth` levels of indentation and forgets it.
  void flush(unsigned int depth);
  /// Writes markup text as it stands (fixed start and end tags of the skeleton).
  void raw(std::string_view markup) { os_ << markup; }

 private:
  std::ostream& os_;
  pugi::xml_document scratch_;
};

/// Sets an attribute to `text` made valid for XML.
void setAttribute(pugi::xml_node element, const char* name, std::string_view text);
/// Sets the element's text to `text` made valid for XML.
void setText(pugi::xml_node element, std::string_view text);

/// The names of the rendering properties that formats map to their own attributes.
inline constexpr const char* VIEW_LAYOUT = "viewLayout";
inline constexpr const char* VIEW_SIZE = "viewSize";
inline constexpr const char* VIEW_COLOR = "viewColor";
inline constexpr const char* VIEW_SHAPE = "viewShape";
inline constexpr const char* VIEW_LABEL = "viewLabel";
inline constexpr const char* VIEW_LABEL_POSITION = "viewLabelPosition";
inline constexpr const char* VIEW_TEXTURE = "viewTexture";

/// "#rrggbb".
std::string hexColor(const qnd::Color& color);

/// Whether the interchange formats (GraphML, GEXF, GML, JSON) leave the column out: a
/// texture is a resource path of this program (":/bibtex/author.png") that means nothing to
/// another one, so the glyph's picture stays with the drawings.
bool onlyForDrawings(const Column& column);

/// `name`, or `name` with as many "_" appended as make it one that `used` does not hold yet;
/// the result is added to `used`. Every format renames the same way, so that a property a
/// reader would take for something of its own bears the same name in each: the publication
/// key of an edge, "key", which networkx takes for the multigraph key, is "key_" everywhere.
std::string freeName(std::string name, std::set<std::string>& used);

/// A format without default declarations (GML, JSON) writes a value where the element holds
/// one of its own (hasNonDefaultValue), and on every node (edge) when this says so: when the
/// default itself says something, and for positions, since a node at the origin has a
/// position too.
bool writtenOnEveryNode(const Column& column);
bool writtenOnEveryEdge(const Column& column);
}  // namespace quenda::exporters
