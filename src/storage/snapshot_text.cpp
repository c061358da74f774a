// The save path's reading: parser events go straight into the records, with no JSON tree in
// between. It gives up at the first thing a page does not write (a repeated key, a record as an
// array) or any fault; the general reading then gives the exact error.

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "storage/record_json.hpp"
#include "storage/record_schema.hpp"

namespace pinlet::storage {

namespace {

using namespace record_schema;
using Json = nlohmann::json;

// One parser event that is a value, or the opening of an object or array.
struct Event {
  // Signed and unsigned integers arrive through separate parser callbacks, so they stay apart here
  // until place sees the target type.
  enum class Kind { Null, Boolean, Integer, Unsigned, Float, String, Object, Array };
  Kind kind;
  bool boolean = false;
  std::int64_t integer = 0;
  std::uint64_t whole = 0;
  double number = 0;
  // Valid only during the callback that delivers it, and place moves out of it.
  std::string* text = nullptr;  // the parser's own buffer: ours to move from
};
using Kind = Event::Kind;

class Reader;

// An open object or array: its keys and values arrive here until it closes.
class Frame {
 public:
  virtual ~Frame() = default;
  // Returning false from any callback stops the parse.
  virtual bool key(std::string& key) = 0;
  virtual bool value(Reader& reader, Event& event) = 0;
  virtual bool close() { return true; }
};

template <class T>
bool place(Reader& reader, T& out, Event& event);

// The SAX handler given to nlohmann's sax_parse. Each value or opening event goes to the innermost
// open frame, and the first event with no frame open is the snapshot itself. Every callback that
// returns false ends the reading with a failure.
class Reader {
 public:
  Reader(AppSnapshot& out, std::size_t max_depth) : out_(out), max_depth_(max_depth) {}

  bool push(std::unique_ptr<Frame> frame) {
    // Depth is counted in open frames, so a max_depth of 126 allows 126 nested containers, the
    // root included.
    if (open_.size() >= max_depth_) return false;
    open_.push_back(std::move(frame));
    return true;
  }
  // The root must have been read and every container closed.
  bool complete() const { return read_root_ && open_.empty(); }

  // The parser's events.
  bool null() { return deliver({.kind = Kind::Null}); }
  bool boolean(bool value) { return deliver({.kind = Kind::Boolean, .boolean = value}); }
  bool number_integer(std::int64_t value) { return deliver({.kind = Kind::Integer, .integer = value}); }
  bool number_unsigned(std::uint64_t value) { return deliver({.kind = Kind::Unsigned, .whole = value}); }
  bool number_float(double value, const std::string&) { return deliver({.kind = Kind::Float, .number = value}); }
  bool string(std::string& value) { return deliver({.kind = Kind::String, .text = &value}); }
  // JSON text has no binary values, so this event is refused.
  bool binary(Json::binary_t&) { return false; }
  bool start_object(std::size_t) { return deliver({.kind = Kind::Object}); }
  bool start_array(std::size_t) { return deliver({.kind = Kind::Array}); }
  // A key only comes inside an open object, so open_ is not empty here.
  bool key(std::string& key) { return open_.back()->key(key); }
  bool end_object() { return close(); }
  bool end_array() { return close(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

 private:
  bool deliver(Event event) {
    if (!open_.empty()) return open_.back()->value(*this, event);
    // A second top-level value is refused.
    if (read_root_) return false;
    read_root_ = true;
    return place(*this, out_, event);
  }

  bool close() {
    bool closed = open_.back()->close();
    // The frame is popped even when its close fails.
    open_.pop_back();
    return closed;
  }

  AppSnapshot& out_;
  std::size_t max_depth_;
  std::vector<std::unique_ptr<Frame>> open_;
  bool read_root_ = false;
};

// A value no field takes: read through and dropped.
bool skip(Reader& reader, const Event& event);

class SkippedFrame final : public Frame {
 public:
  bool key(std::string&) override { return true; }
  // Scalars are dropped. A nested container pushes another skipped frame, so its closing event
  // pops the right frame.
  bool value(Reader& reader, Event& event) override { return skip(reader, event); }
};

bool skip(Reader& reader, const Event& event) {
  if (event.kind == Kind::Object || event.kind == Kind::Array) return reader.push(std::make_unique<SkippedFrame>());
  return true;
}

template <Record R>
class RecordFrame final : public Frame {
 public:
  explicit RecordFrame(R& out) : out_(out) {}

  bool key(std::string& key) override {
    // A linear search by key. field_ stays at field_count<R> when no field matches.
    field_ = field_count<R>;
    std::size_t index = 0;
    visit_fields<R>([&](const auto& each) {
      if (each.key != key) return ++index, true;
      field_ = index;
      return false;
    });
    if (field_ == field_count<R>) return true;  // not a field: skipped
    // A key repeated within one record is refused.
    if (found_[field_]) return false;
    found_.set(field_);
    return true;
  }

  bool value(Reader& reader, Event& event) override {
    // The value of a key no field takes is read through and dropped.
    if (field_ == field_count<R>) return skip(reader, event);
    bool placed = false;
    std::size_t index = 0;
    visit_fields<R>([&](const auto& each) {
      if (index++ != field_) return true;
      placed = place(reader, out_.*each.member, event);
      return false;
    });
    return placed;
  }

  bool close() override {
    // Receives the set of fields the object named.
    complete_fresh_defaults(out_, found_);
    return true;
  }

 private:
  R& out_;
  FieldSet<R> found_;
  std::size_t field_ = field_count<R>;
};

template <class List>
class ListFrame final : public Frame {
 public:
  explicit ListFrame(List& out) : out_(out) {}
  // An array carries no keys.
  bool key(std::string&) override { return false; }
  // Each element is placed into a newly appended default element.
  bool value(Reader& reader, Event& event) override { return place(reader, out_.emplace_back(), event); }

 private:
  List& out_;
};

// A free-form value (the settings), built as a tree.
class TreeFrame final : public Frame {
 public:
  explicit TreeFrame(Json& out) : out_(out) {}

  bool key(std::string& key) override {
    // A repeated key inside the settings leaves `inserted` false, which stops the reading.
    auto [member, inserted] = out_.get_ref<Json::object_t&>().try_emplace(std::move(key));
    member_ = &member->second;
    return inserted;
  }

  bool value(Reader& reader, Event& event) override {
    // Array elements are appended. Object values go to the member the last key named.
    Json& target = out_.is_array() ? out_.emplace_back() : *member_;
    return place(reader, target, event);
  }

 private:
  Json& out_;
  Json* member_ = nullptr;
};

template <class T>
bool place(Reader& reader, T& out, Event& event) {
  if constexpr (std::is_same_v<T, std::string>) {
    if (event.kind != Kind::String) return false;
    out = std::move(*event.text);
  } else if constexpr (std::is_same_v<T, bool>) {
    if (event.kind != Kind::Boolean) return false;
    out = event.boolean;
  } else if constexpr (std::is_same_v<T, std::int64_t>) {
    if (event.kind == Kind::Integer) out = event.integer;
    else if (event.kind == Kind::Unsigned && event.whole <= std::uint64_t{std::numeric_limits<std::int64_t>::max()}) {
      out = static_cast<std::int64_t>(event.whole);
    } else return false;
  } else if constexpr (std::is_same_v<T, double>) {
    // Any of the three number kinds converts to a double.
    if (event.kind == Kind::Integer) out = static_cast<double>(event.integer);
    else if (event.kind == Kind::Unsigned) out = static_cast<double>(event.whole);
    else if (event.kind == Kind::Float) out = event.number;
    else return false;
  } else if constexpr (std::is_same_v<T, Json>) {
    switch (event.kind) {
      case Kind::Null: out = nullptr; break;
      case Kind::Boolean: out = event.boolean; break;
      case Kind::Integer: out = event.integer; break;
      case Kind::Unsigned: out = event.whole; break;
      case Kind::Float: out = event.number; break;
      case Kind::String: out = std::move(*event.text); break;
      // The container is stored before its frame is pushed, so the values that follow land inside
      // it.
      case Kind::Object: out = Json::object(); return reader.push(std::make_unique<TreeFrame>(out));
      case Kind::Array: out = Json::array(); return reader.push(std::make_unique<TreeFrame>(out));
    }
  } else if constexpr (is_optional<T>) {
    // Null empties an optional; any other event fills a fresh value.
    if (event.kind == Kind::Null) {
      out.reset();
    } else {
      return place(reader, out.emplace(), event);
    }
  } else if constexpr (is_vector<T>) {
    if (event.kind != Kind::Array) return false;
    // The list is cleared so it holds only the elements of the text.
    out.clear();
    return reader.push(std::make_unique<ListFrame<T>>(out));
  } else {
    static_assert(Record<T>);
    if (event.kind != Kind::Object) return false;
    // The record is reset to its default-constructed state before its fields arrive.
    out = T{};
    return reader.push(std::make_unique<RecordFrame<T>>(out));
  }
  return true;
}

}  // namespace

// Any failure, including a fault in the text, gives nullopt rather than an error.
std::optional<AppSnapshot> read_app_snapshot_text(std::string_view text, std::size_t max_depth) {
  try {
    AppSnapshot snapshot;
    Reader reader(snapshot, max_depth);
    if (!Json::sax_parse(text.data(), text.data() + text.size(), &reader) || !reader.complete()) return std::nullopt;
    return snapshot;
  } catch (const std::exception&) {  // allocation failure: the general reading reports it
    return std::nullopt;
  }
}

}  // namespace pinlet::storage
