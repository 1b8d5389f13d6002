// The shared pieces of the export modules: UTF-8 repair, typed property columns,
// the rendering properties and small formatting helpers.
#include "ExportSupport.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>

namespace quenda::exporters {

// Turns a graph and its properties into forms that several export formats can share. Properties
// become columns tagged with a checked value kind, and the default-value tests and typed reads
// rely on that tag being right. PresentFields sorts a format's fields into those asked of each
// element and those kept as id lists, then merges both for one element at a time, so its scratch
// state changes between calls. Look reads the rendering properties with fallbacks, drawing
// positions build on Look, and the drawing scale builds on both; ExportView ties them together in
// that order. The rest streams XML one element at a time and formats colours, names and numbers.
ValueKind valueKind(const qnd::PropertyInterface& property) {
  static const std::array<std::pair<std::string_view, ValueKind>, 9> kinds{{
      {"string", ValueKind::String},
      {"int", ValueKind::Integer},
      {"bool", ValueKind::Boolean},
      {"double", ValueKind::Double},
      {"color", ValueKind::Color},
      {"layout", ValueKind::Layout},
      {"size", ValueKind::Size},
      {"vector<int>", ValueKind::IntegerVector},
      {"vector<string>", ValueKind::StringVector},
  }};
  const std::string type = property.typeName();
  // The match is on the exact type name, so "vector<int>" cannot be taken for "int". A name
  // outside the table falls through to Other, which callers must handle through the property's
  // string form.
  for (const auto& [name, kind] : kinds)
    if (type == name) return kind;
  return ValueKind::Other;
}

std::vector<Column> columnsOf(const qnd::Graph& graph) {
  std::vector<Column> columns;
  for (const std::string& name : graph.getProperties()) {
    const qnd::PropertyInterface* property = graph.getProperty(name);
    // A listed name may still yield no property; skipping it here means that a Column's pointer
    // can be used without a null test.
    if (property == nullptr) continue;
    ValueKind kind = valueKind(*property);
    // The typed accessors cast statically: make sure the object is what its name says.
    bool typedOk = true;
    // Each cast gives null when the object does not hold that type, and the null becomes false in
    // typedOk. A new ValueKind needs its own case here, or its columns would go unchecked into the
    // typed accessors.
    switch (kind) {
      case ValueKind::String:
        typedOk = dynamic_cast<const qnd::TypedProperty<std::string>*>(property);
        break;
      case ValueKind::Integer:
        typedOk = dynamic_cast<const qnd::TypedProperty<int>*>(property);
        break;
      case ValueKind::Boolean:
        typedOk = dynamic_cast<const qnd::TypedProperty<bool>*>(property);
        break;
      case ValueKind::Double:
        typedOk = dynamic_cast<const qnd::TypedProperty<double>*>(property);
        break;
      case ValueKind::Color:
        typedOk = dynamic_cast<const qnd::TypedProperty<qnd::Color>*>(property);
        break;
      case ValueKind::Layout:
        typedOk = dynamic_cast<const qnd::TypedProperty<qnd::Coord>*>(property);
        break;
      case ValueKind::Size:
        typedOk = dynamic_cast<const qnd::TypedProperty<qnd::Size>*>(property);
        break;
      case ValueKind::IntegerVector:
        typedOk = dynamic_cast<const qnd::TypedProperty<std::vector<int>>*>(property);
        break;
      case ValueKind::StringVector:
        typedOk = dynamic_cast<const qnd::TypedProperty<std::vector<std::string>>*>(property);
        break;
      case ValueKind::Other:
        break;
    }
    // A mismatch costs the column its typed access but not its place: it stays in the list as
    // Other and can still be written as text.
    if (!typedOk) kind = ValueKind::Other;
    columns.push_back({property, kind});
  }
  return columns;
}

namespace {
// True when the default differs from the empty value of the column's type.
template <typename Side>
bool meaningfulDefault(const Column& column, Side side) {
  // The side argument picks the node or the edge default, so one switch serves both. An int column
  // whose default is 0 gives false, one whose default is 5 gives true. Other gives false because
  // its type, and so its empty value, is unknown.
  switch (column.kind) {
    case ValueKind::String:
      return side(column.typed<std::string>()) != std::string();
    case ValueKind::Integer:
      return side(column.typed<int>()) != 0;
    case ValueKind::Boolean:
      return side(column.typed<bool>()) != false;
    case ValueKind::Double:
      return side(column.typed<double>()) != 0.0;
    case ValueKind::Color:
      return side(column.typed<qnd::Color>()) != qnd::Color();
    case ValueKind::Layout:
      return side(column.typed<qnd::Coord>()) != qnd::Coord();
    case ValueKind::Size:
      return side(column.typed<qnd::Size>()) != qnd::Size();
    case ValueKind::IntegerVector:
      return !side(column.typed<std::vector<int>>()).empty();
    case ValueKind::StringVector:
      return !side(column.typed<std::vector<std::string>>()).empty();
    case ValueKind::Other:
      return false;
  }
  return false;
}
// A functor with a templated call operator, because meaningfulDefault calls the same side object
// with a different T in each case.
struct NodeDefault {
  template <typename T>
  const T& operator()(const qnd::TypedProperty<T>& p) const {
    return p.getNodeDefaultValue();
  }
};
struct EdgeDefault {
  template <typename T>
  const T& operator()(const qnd::TypedProperty<T>& p) const {
    return p.getEdgeDefaultValue();
  }
};
}  // namespace

namespace {

// The elements of one kind, and the walk over those that hold a value of their own.
const std::vector<qnd::node>& elementsOf(const qnd::Graph& graph, qnd::node) { return graph.nodes(); }
const std::vector<qnd::edge>& elementsOf(const qnd::Graph& graph, qnd::edge) { return graph.edges(); }
// The two overloads differ in the function type they take. The constructor's lambda has Element as
// its parameter, and std::function accepts just what it can call, so that parameter decides
// between nodes and edges.
void forEachOwn(const qnd::PropertyInterface& property, const std::function<void(qnd::node)>& visit) {
  property.forEachNonDefaultNode(visit);
}
void forEachOwn(const qnd::PropertyInterface& property, const std::function<void(qnd::edge)>& visit) {
  property.forEachNonDefaultEdge(visit);
}

}  // namespace

namespace {
// A field that at least one element in this many holds is asked of every element: the
// comparisons cost less than a list of the elements would, and need no memory.
constexpr unsigned int ASKED_SHARE = 8;

// The unnamed element is a tag: its type picks the overload and its value is not read.
unsigned int heldBy(const qnd::PropertyInterface& property, qnd::node) {
  return property.numberOfNonDefaultValuatedNodes();
}
unsigned int heldBy(const qnd::PropertyInterface& property, qnd::edge) {
  return property.numberOfNonDefaultValuatedEdges();
}
}  // namespace

template <typename Element>
PresentFields<Element>::PresentFields(const qnd::Graph& graph, const std::vector<Field>& fields) {
  const std::size_t elements = elementsOf(graph, Element()).size();
  for (std::size_t k = 0; k < fields.size(); ++k) {
    // The position in the caller's list identifies the field from here on. It is what of() hands
    // back, and its order is the output order.
    const uint32_t field = static_cast<uint32_t>(k);
    const Field& f = fields[k];
    if (f.presence == Presence::Everywhere) {
      // A null column means that the field is present without asking the element.
      asked_.push_back({field, nullptr});
    } else if (f.presence == Presence::Own) {
      const unsigned int held = heldBy(*f.column->property, Element());
      // With no element holding a value of its own, the field goes into neither group, and of()
      // does not report it.
      if (held == 0) continue;
      // Held by every element (a name, a publication key): nothing to ask.
      if (held == elements) {
        asked_.push_back({field, nullptr});
        continue;
      }
      // With 1000 elements, a field held by 125 is asked (125 * 8 = 1000), while one held by 124
      // is listed (992). The product is computed as std::size_t so that a large count does not
      // wrap in 32 bits.
      if (std::size_t(held) * ASKED_SHARE >= elements) {
        asked_.push_back({field, f.column});
        continue;
      }
      Listed listed{field, {}};
      listed.ids.reserve(held);
      forEachOwn(*f.column->property, [&](Element e) { listed.ids.push_back(e.id); });
      // An empty list must stay out: the queue below takes the front id of each list.
      if (!listed.ids.empty()) listed_.push_back(std::move(listed));
    }
  }
  for (std::size_t i = 0; i < listed_.size(); ++i)
    queue_.emplace_back(listed_[i].ids.front(), static_cast<uint32_t>(i));
  // std::greater turns the heap into a min-heap, so its front is the list whose next id is
  // smallest.
  std::make_heap(queue_.begin(), queue_.end(), std::greater<>());
  // With no lists and no column to ask, the answer is the same for each element. It is put into
  // scratch_ once here, and of() then returns it without touching it again.
  unconditional_ = listed_.empty() && std::all_of(asked_.begin(), asked_.end(),
                                                  [](const Asked& a) { return a.column == nullptr; });
  if (unconditional_)
    for (const Asked& a : asked_) scratch_.push_back(a.field);
  scratch_.reserve(fields.size());
}

// Moves the list's cursor to its first id not below the given one, forwards or backwards; a cursor
// at the end means the list is used up. The binary search requires ids in ascending order.
template <typename Element>
void PresentFields<Element>::seek(Listed& listed, unsigned int id) const {
  listed.next = static_cast<std::size_t>(std::lower_bound(listed.ids.begin(), listed.ids.end(), id) -
                                         listed.ids.begin());
}

// Returns the indices of the fields present on e, in ascending order. The range points into
// scratch_, so a later call may overwrite it: use it up before asking for another element. Going
// through elements by ascending id is the cheap way, since the list cursors then just move
// forward.
template <typename Element>
typename PresentFields<Element>::Range PresentFields<Element>::of(Element e) const {
  if (unconditional_) return {scratch_.data(), scratch_.data() + scratch_.size()};
  found_.clear();
  if (!listed_.empty()) {
    // The key of a used-up list. It sorts behind the real ids, so the list stays in the queue
    // without being reached; element ids must therefore be below this value.
    constexpr unsigned int NONE = ~0u;
    auto nextId = [](const Listed& l) { return l.next < l.ids.size() ? l.ids[l.next] : NONE; };
    if (e.id < last_) {
      // Back to an earlier element: every list starts again from there.
      queue_.clear();
      for (std::size_t i = 0; i < listed_.size(); ++i) {
        seek(listed_[i], e.id);
        queue_.emplace_back(nextId(listed_[i]), static_cast<uint32_t>(i));
      }
      std::make_heap(queue_.begin(), queue_.end(), std::greater<>());
    }
    last_ = e.id;
    // Lists still at an element before this one (one that was not asked) catch up; those
    // at this one give their field and move on.
    while (queue_.front().first <= e.id) {
      // pop_heap moves the smallest entry to the back, where its key can be changed before
      // push_heap puts it back in order. For a list of ids 3 and 9, asking element 3 reports the
      // field and leaves key 9; asking element 5 instead finds 3, seeks to 9 and reports nothing.
      std::pop_heap(queue_.begin(), queue_.end(), std::greater<>());
      Listed& l = listed_[queue_.back().second];
      if (l.ids[l.next] == e.id) {
        found_.push_back(l.field);
        ++l.next;
      } else {
        seek(l, e.id);
      }
      queue_.back().first = nextId(l);
      std::push_heap(queue_.begin(), queue_.end(), std::greater<>());
    }
    // The merge below passes over found_ once, beside asked_, and needs it ascending by field
    // index.
    if (!found_.empty()) std::sort(found_.begin(), found_.end());
  }
  if (found_.empty()) {
    // The common case: the asked fields alone, in order.
    scratch_.clear();
    for (const Asked& a : asked_)
      if (a.column == nullptr || holdsOwnValue(*a.column, e)) scratch_.push_back(a.field);
    return {scratch_.data(), scratch_.data() + scratch_.size()};
  }
  // Asked and listed fields merged in the order of the format's list.
  scratch_.clear();
  std::size_t j = 0;
  // asked_ is already ascending, as the constructor fills it in field order. Asked fields 0, 2, 5
  // with listed fields 1, 3 give 0, 1, 2, 3, 5; listed fields past the last asked one are added
  // after the loop.
  for (const Asked& a : asked_) {
    if (a.column != nullptr && !holdsOwnValue(*a.column, e)) continue;
    while (j < found_.size() && found_[j] < a.field) scratch_.push_back(found_[j++]);
    scratch_.push_back(a.field);
  }
  while (j < found_.size()) scratch_.push_back(found_[j++]);
  return {scratch_.data(), scratch_.data() + scratch_.size()};
}

// The member templates are defined in this source file, so other files can link against just the
// element types instantiated here.
template class PresentFields<qnd::node>;
template class PresentFields<qnd::edge>;

// A column without a single own value still counts when its default is not empty, because the
// nodes then show that default.
bool carriesNodeValues(const Column& column) {
  return column.property->numberOfNonDefaultValuatedNodes() > 0 || meaningfulDefault(column, NodeDefault());
}

bool carriesEdgeValues(const Column& column) {
  return column.property->numberOfNonDefaultValuatedEdges() > 0 || meaningfulDefault(column, EdgeDefault());
}

bool meaningfulNodeDefault(const Column& column) { return meaningfulDefault(column, NodeDefault()); }

bool meaningfulEdgeDefault(const Column& column) { return meaningfulDefault(column, EdgeDefault()); }

Glyph glyphOf(int viewShape) {
  // The cast is valid for numbers from 0 to Pentagon, so Pentagon must remain the last enumerator.
  // Negative and larger numbers become circles.
  if (viewShape < 0 || viewShape > static_cast<int>(Glyph::Pentagon)) return Glyph::Circle;
  return static_cast<Glyph>(viewShape);
}

LabelPosition labelPositionOf(int viewLabelPosition) {
  if (viewLabelPosition < 0 || viewLabelPosition > static_cast<int>(LabelPosition::Right))
    return LabelPosition::Center;
  return static_cast<LabelPosition>(viewLabelPosition);
}

namespace {
// The property of that name when it holds values of type T, whatever its class.
template <typename T>
const qnd::TypedProperty<T>* valuesOf(const qnd::Graph& graph, const char* name) {
  // dynamic_cast passes null through, so a missing property and one of another type both come back
  // as null.
  return dynamic_cast<const qnd::TypedProperty<T>*>(graph.getProperty(name));
}
}  // namespace

// Each pointer may be null, and the accessors below then return a fallback. The pointers refer to
// the graph's own properties, so a Look must not be used after those are gone.
Look::Look(const qnd::Graph& graph)
    : layout_(valuesOf<qnd::Coord>(graph, VIEW_LAYOUT)),
      size_(valuesOf<qnd::Size>(graph, VIEW_SIZE)),
      color_(valuesOf<qnd::Color>(graph, VIEW_COLOR)),
      shape_(valuesOf<int>(graph, VIEW_SHAPE)),
      labelPosition_(valuesOf<int>(graph, VIEW_LABEL_POSITION)),
      label_(valuesOf<std::string>(graph, VIEW_LABEL)),
      texture_(valuesOf<std::string>(graph, VIEW_TEXTURE)) {}

qnd::Coord Look::position(qnd::node n) const { return layout_ ? layout_->getNodeValue(n) : qnd::Coord(); }

qnd::Size Look::size(qnd::node n) const { return size_ ? size_->getNodeValue(n) : qnd::Size(); }

qnd::Color Look::color(qnd::node n) const {
  // The fixed colour applies when the graph has no usable colour property. Where there is one, a
  // node without its own colour gets the property's default.
  return color_ ? color_->getNodeValue(n) : qnd::Color(128, 160, 210);
}

qnd::Color Look::color(qnd::edge e) const {
  return color_ ? color_->getEdgeValue(e) : qnd::Color(160, 160, 160);
}

Glyph Look::glyph(qnd::node n) const { return shape_ ? glyphOf(shape_->getNodeValue(n)) : Glyph::Circle; }

LabelPosition Look::labelPosition(qnd::node n) const {
  return labelPosition_ ? labelPositionOf(labelPosition_->getNodeValue(n)) : LabelPosition::Center;
}

std::string Look::label(qnd::node n) const { return label_ ? label_->getNodeValue(n) : std::string(); }

std::string Look::label(qnd::edge e) const { return label_ ? label_->getEdgeValue(e) : std::string(); }

std::string Look::texture(qnd::node n) const { return texture_ ? texture_->getNodeValue(n) : std::string(); }

// A changed default counts as well as single values, since it gives all nodes a size. When this is
// false, DrawingScale derives the glyph size from the spacing instead.
bool Look::hasSizes() const {
  return size_ != nullptr &&
         (size_->numberOfNonDefaultValuatedNodes() > 0 || size_->getNodeDefaultValue() != qnd::Size());
}

bool Look::hasEdgeColors() const {
  return color_ != nullptr && color_->numberOfNonDefaultValuatedEdges() > 0;
}

std::vector<qnd::Coord> drawingPositions(const qnd::Graph& graph, const Look& look) {
  // Indexed by node id rather than by place in the node list, hence the size; ids not in use keep
  // a default Coord.
  std::vector<qnd::Coord> positions(graph.maxNodeId());
  bool apart = false;
  // Comparing with the first node is enough: if no node differs from it, they all share one point.
  // The pointer stays valid because positions is not resized.
  const qnd::Coord* first = nullptr;
  for (qnd::node n : graph.nodes()) {
    qnd::Coord p = look.position(n);
    // Non-finite coordinates become 0 before the comparison, so a layout made up of NaN counts as
    // a single point and gets the grid. NaN compares unequal to everything and would otherwise
    // look like a spread.
    if (!std::isfinite(p.x)) p.x = 0;
    if (!std::isfinite(p.y)) p.y = 0;
    positions[n.id] = p;
    if (first == nullptr)
      first = &positions[n.id];
    else if (p.x != first->x || p.y != first->y)
      apart = true;
  }
  if (apart || graph.numberOfNodes() < 2) return positions;
  // Columns wide enough for the longest label at the size drawings give labels (about a
  // tenth of the spacing per character), so that neighbours' labels do not run together.
  std::size_t longest = 0;
  for (qnd::node n : graph.nodes()) {
    const std::string label = look.label(n);
    // UTF-8 continuation bytes have the form 10xxxxxx and are skipped, so this counts code points:
    // an accented letter stored in two bytes counts once.
    longest = std::max<std::size_t>(longest, std::count_if(label.begin(), label.end(), [](char c) {
                                      return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
                                    }));
  }
  // A longest label of 20 characters gives 0.09 * 20 + 0.3 = 2.1; up to 7 characters the step
  // stays at 1.
  const double step = std::max(1.0, 0.09 * static_cast<double>(longest) + 0.3);
  const auto columns =
      static_cast<unsigned int>(std::ceil(std::sqrt(static_cast<double>(graph.numberOfNodes()))));
  unsigned int i = 0;
  for (qnd::node n : graph.nodes()) {
    // The grid fills row by row, going down in y. Five nodes make ceil(2.24) = 3 columns, so the
    // node with i = 4 lands in column 1 of row 1, at (step, -1).
    positions[n.id] = qnd::Coord(step * (i % columns), -static_cast<double>(i / columns));
    ++i;
  }
  return positions;
}

DrawingScale::DrawingScale(const qnd::Graph& graph, const Look& look,
                           const std::vector<qnd::Coord>& positions)
    : look_(look), ownSizes_(look.hasSizes()) {
  std::vector<double> lengths;
  lengths.reserve(graph.numberOfEdges());
  for (qnd::edge e : graph.edges()) {
    const qnd::Coord a = positions[graph.source(e).id], b = positions[graph.target(e).id];
    const double length = std::hypot(a.x - b.x, a.y - b.y);
    // Edges of length zero, such as loops, are left out: they say nothing about spacing and could
    // pull the median to 0.
    if (std::isfinite(length) && length > 0) lengths.push_back(length);
  }
  if (!lengths.empty()) {
    // The median keeps a few very long edges from inflating the unit. For an even count it is the
    // upper middle value: lengths 1, 2, 3, 10 give 3.
    auto middle = lengths.begin() + static_cast<std::ptrdiff_t>(lengths.size() / 2);
    std::nth_element(lengths.begin(), middle, lengths.end());
    unit_ = *middle;
    return;
  }
  // Reached when no edge has a usable length; the unit then comes from how the nodes are spread.
  double minX = INFINITY, maxX = -INFINITY, minY = INFINITY, maxY = -INFINITY;
  for (qnd::node n : graph.nodes()) {
    const qnd::Coord p = positions[n.id];
    minX = std::min(minX, p.x), maxX = std::max(maxX, p.x);
    minY = std::min(minY, p.y), maxY = std::max(maxY, p.y);
  }
  // The side of the square each node would have to itself: 100 nodes over 20 by 20 give sqrt(400 /
  // 100) = 2. Nodes on a horizontal or vertical line have no area and take the mean gap instead,
  // so 5 nodes over a length of 8 also give 2. If neither applies, unit_ keeps its initial value.
  const double area = (maxX - minX) * (maxY - minY);
  if (graph.numberOfNodes() > 1 && std::isfinite(area) && area > 0)
    unit_ = std::sqrt(area / graph.numberOfNodes());
  else if (graph.numberOfNodes() > 1 && std::isfinite(maxX - minX + maxY - minY) &&
           maxX - minX + maxY - minY > 0)
    unit_ = (maxX - minX + maxY - minY) / (graph.numberOfNodes() - 1);
}

qnd::Size DrawingScale::glyphSize(qnd::node n) const {
  if (ownSizes_) {
    qnd::Size s = look_.size(n);
    // Bad widths and heights are set to 0 separately, so one bad side does not discard the other.
    if (!std::isfinite(s.w) || s.w < 0) s.w = 0;
    if (!std::isfinite(s.h) || s.h < 0) s.h = 0;
    return s;
  }
  // Just under a third of the typical spacing, which leaves a gap between neighbours: a unit of 5
  // gives a side of 1.6.
  const double side = 0.32 * unit_;
  return qnd::Size(side, side, side);
}

// Members are initialised in the order the class declares them, not the order written here, so
// look must be declared before positions, and both before scale.
ExportView::ExportView(const qnd::Graph& graph)
    : columns(columnsOf(graph)),
      look(graph),
      positions(drawingPositions(graph, look)),
      scale(graph, look, positions),
      labels(graph.getProperty(VIEW_LABEL) != nullptr) {}

// Starts a new element in the scratch document, discarding one not yet flushed. The returned
// handle points into that document, so it must not be used after flush or the next call.
pugi::xml_node XmlStream::element(const char* name) {
  scratch_.reset();
  return scratch_.append_child(name);
}

void XmlStream::flush(unsigned int depth) {
  // depth sets the indentation, so that the element lines up inside parent tags it knows nothing
  // about.
  scratch_.first_child().print(os_, "  ", pugi::format_indent, pugi::encoding_utf8, depth);
  scratch_.reset();
}

void setAttribute(pugi::xml_node element, const char* name, std::string_view text) {
  // append_attribute does not look for an attribute of the same name, so set each name once per
  // element: XML forbids duplicates. pugixml escapes markup characters itself when it prints.
  element.append_attribute(name).set_value(validUtf8(text, TextRules::Xml).c_str());
}

void setText(pugi::xml_node element, std::string_view text) {
  element.text().set(validUtf8(text, TextRules::Xml).c_str());
}

std::string hexColor(const qnd::Color& color) {
  static const char digits[] = "0123456789abcdef";
  std::string out = "#";
  // Each channel gives two digits, high half first: 128, 160, 210 becomes #80a0d2. Alpha is not
  // part of the result.
  for (uint8_t channel : {color.r, color.g, color.b}) {
    out += digits[channel >> 4];
    out += digits[channel & 15];
  }
  return out;
}

bool onlyForDrawings(const Column& column) { return column.name() == VIEW_TEXTURE; }

std::string freeName(std::string name, std::set<std::string>& used) {
  while (used.count(name)) name += "_";
  // Recording the result is what keeps later names apart, so the names of one output must share
  // the same set. If "a" and "a_" are taken, "a" becomes "a__".
  used.insert(name);
  return name;
}

bool writtenOnEveryNode(const Column& column) {
  // A non-empty default has to be written out even for nodes without a value of their own, or a
  // reader would take them to have none. Layout columns count whatever their default is.
  return column.kind == ValueKind::Layout || meaningfulNodeDefault(column);
}

bool writtenOnEveryEdge(const Column& column) {
  return column.kind == ValueKind::Layout || meaningfulEdgeDefault(column);
}

std::string number(double value) {
  std::string text;
  appendShortest(text, value);
  return text;
}

}  // namespace quenda::exporters
