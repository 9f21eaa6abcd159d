/*
 * Reads JSON text through the SAX callbacks of nlohmann::json and sorts it into a document and the
 * model's tables. Outside the tables, Handler tracks the open containers in refs_ and frames_,
 * which grow and shrink together. When the key "vocab" or "merges" appears directly in "model",
 * table_ leaves kNone, and values then go to the table methods until that value ends. A callback
 * that returns false stops the parse, and parse_tokenizer_json turns the stored message into the
 * error.
 */
#include "core/tokenizer/tokenizer_json.h"

#include <fmt/format.h>

namespace nuvrel::tok {

namespace {

using nlohmann::json;

// Builds the document for everything outside the model's tables and fills
// the tables directly, so that the hundreds of thousands of vocabulary and
// merge entries of a large file never become JSON values.
class Handler final : public nlohmann::json_sax<json> {
 public:
  explicit Handler(TokenizerJson& out) : out_(out) {}

  std::string error;

  bool null() override { return scalar(json(nullptr)); }
  bool boolean(bool v) override { return scalar(json(v)); }
  // The parser calls this for integers written with a minus sign and number_unsigned for the rest.
  // Passing false therefore lets a score be negative but not a vocabulary id.
  bool number_integer(number_integer_t v) override {
    if (table_ != Table::kNone) return table_number(static_cast<double>(v), false, 0);
    return scalar(json(v));
  }
  // The exact value travels beside the double, which cannot hold every 64-bit integer.
  bool number_unsigned(number_unsigned_t v) override {
    if (table_ != Table::kNone) return table_number(static_cast<double>(v), true, v);
    return scalar(json(v));
  }
  bool number_float(number_float_t v, const string_t&) override {
    if (table_ != Table::kNone) return table_number(v, false, 0);
    return scalar(json(v));
  }
  bool string(string_t& v) override {
    if (table_ != Table::kNone) return table_string(v);
    return scalar(json(std::move(v)));
  }
  bool binary(binary_t&) override { return fail_with("binary values are not JSON"); }

  bool start_object(std::size_t) override {
    if (table_ != Table::kNone) {
      // The object that holds the vocabulary gets no frame and no entry in refs_, so end_object
      // must leave this mode without popping either.
      if (table_ == Table::kPending) {
        table_ = Table::kVocabIds;
        out_.tables.vocab_ids.emplace();
        table_depth_ = 1;
        return true;
      }
      return fail_with(fmt::format("the model's \"{}\" holds an unexpected object", table_name_));
    }
    if (!open(json::object())) return false;
    frames_.push_back({true, {}});
    return true;
  }
  bool key(string_t& k) override {
    // Here the key is a token; it waits in pending_key_ until table_number brings its id.
    if (table_ == Table::kVocabIds) {
      pending_key_ = std::move(k);
      return true;
    }
    // place() stores the next value under this key. Two frames with "model" as the outer key mean
    // a direct member of the top-level model, so a "vocab" nested deeper stays in the document.
    frames_.back().key = k;
    // The model's big tables are read as tables.
    if (frames_.size() == 2 && frames_[0].key == "model" && (k == "vocab" || k == "merges")) {
      table_ = Table::kPending;
      table_name_ = k;
    }
    return true;
  }
  bool end_object() override {
    if (table_ == Table::kVocabIds) {
      table_ = Table::kNone;
      return true;
    }
    frames_.pop_back();
    refs_.pop_back();
    return true;
  }
  bool start_array(std::size_t) override {
    if (table_ != Table::kNone) return table_start_array();
    if (!open(json::array())) return false;
    frames_.push_back({false, {}});
    return true;
  }
  bool end_array() override {
    if (table_ != Table::kNone) return table_end_array();
    frames_.pop_back();
    refs_.pop_back();
    return true;
  }
  // A message already stored by a callback is kept, since it names the problem more closely.
  bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& ex) override {
    if (error.empty()) error = fmt::format("{} (at byte {})", ex.what(), position);
    return false;
  }

 private:
  // kPending lasts from the table's key to its value, whose kind decides what follows: an object
  // or a list starts a table, while a plain value goes back to the document.
  enum class Table { kNone, kPending, kVocabIds, kVocabScores, kMerges };

  struct Frame {
    bool is_object;
    std::string key;
  };

  bool fail_with(std::string message) {
    error = std::move(message);
    return false;
  }

  // Places a new value in the current container (or as the document).
  json* place(json value) {
    if (refs_.empty()) {
      out_.document = std::move(value);
      return &out_.document;
    }
    json& parent = *refs_.back();
    if (parent.is_object()) {
      // A repeated key finds the slot already there, so the later value replaces the earlier one.
      json& slot = parent[frames_.back().key];
      slot = std::move(value);
      return &slot;
    }
    // This may move the parent's earlier children in memory. The pointers in refs_ stay valid
    // because the parent is the innermost open container, so none of them points to one of its
    // children.
    parent.push_back(std::move(value));
    return &parent.back();
  }
  bool open(json value) {
    refs_.push_back(place(std::move(value)));
    return true;
  }
  bool scalar(json value) {
    if (table_ == Table::kPending) {
      // "vocab": null and the like stay in the document.
      table_ = Table::kNone;
    }
    place(std::move(value));
    return true;
  }

  // table_depth_ is 1 inside the table's list and 2 inside one of its entries. A list within an
  // entry is refused, as is a list given as a vocabulary id.
  bool table_start_array() {
    if (table_ == Table::kPending) {
      table_depth_ = 1;
      if (table_name_ == "vocab") {
        table_ = Table::kVocabScores;
        out_.tables.vocab_scores.emplace();
      } else {
        table_ = Table::kMerges;
        out_.tables.merges.emplace();
      }
      return true;
    }
    if (table_depth_ != 1 || table_ == Table::kVocabIds) {
      return fail_with(fmt::format("the model's \"{}\" holds an unexpected list", table_name_));
    }
    table_depth_ = 2;
    entry_strings_.clear();
    entry_numbers_ = 0;
    return true;
  }
  bool table_end_array() {
    if (table_depth_ == 1) {
      table_ = Table::kNone;
      return true;
    }
    table_depth_ = 1;
    if (table_ == Table::kVocabScores) {
      // The entry is judged by its counts when it closes: ["a", -1.0] gives one string and one
      // number and passes, while ["a"] gives one and zero and fails.
      if (entry_strings_.size() != 1 || entry_numbers_ != 1) {
        return fail_with("Unigram model: every vocab entry must be [piece, score]");
      }
      out_.tables.vocab_scores->emplace_back(std::move(entry_strings_[0]), entry_score_);
      return true;
    }
    // The refused merge has not been stored yet, so size() + 1 is its position counted from one.
    if (entry_strings_.size() != 2 || entry_numbers_ != 0) {
      return fail_with(fmt::format("BPE model: merge {} is neither \"a b\" nor [a, b]", out_.tables.merges->size() + 1));
    }
    out_.tables.merges->push_back({std::move(entry_strings_[0]), std::move(entry_strings_[1]), false});
    return true;
  }
  bool table_string(std::string& v) {
    // A string directly in the merges list is stored whole in `a` and marked as a line; it is not
    // split here.
    if (table_ == Table::kMerges && table_depth_ == 1) {
      out_.tables.merges->push_back({std::move(v), {}, true});
      return true;
    }
    if (table_depth_ == 2) {
      entry_strings_.push_back(std::move(v));
      return true;
    }
    if (table_ == Table::kPending) {
      table_ = Table::kNone;
      return scalar(json(std::move(v)));
    }
    return fail_with(fmt::format("the model's \"{}\" holds an unexpected string", table_name_));
  }
  bool table_number(double v, bool is_unsigned, uint64_t u) {
    if (table_ == Table::kPending) {
      table_ = Table::kNone;
      return scalar(is_unsigned ? json(u) : json(v));
    }
    if (table_ == Table::kVocabIds) {
      // The largest id accepted is 4294967295. A value of 4294967296 is too large, and -1 or 1.0
      // arrives with is_unsigned false, so all three are refused.
      if (!is_unsigned || u > UINT32_MAX) {
        return fail_with(fmt::format("the model's vocab gives {:?} an id that is not an unsigned integer", pending_key_));
      }
      out_.tables.vocab_ids->emplace_back(std::move(pending_key_), static_cast<uint32_t>(u));
      return true;
    }
    if (table_depth_ == 2 && table_ == Table::kVocabScores) {
      // A second number would overwrite the first, but the count then reaches 2 and the entry is
      // refused when it closes.
      entry_score_ = v;
      ++entry_numbers_;
      return true;
    }
    // A number in a merge is only counted, so that the entry fails its check when it closes.
    if (table_depth_ == 2) {
      ++entry_numbers_;
      return true;
    }
    return fail_with(fmt::format("the model's \"{}\" holds an unexpected number", table_name_));
  }

  TokenizerJson& out_;
  // Pointers into out_.document, outermost container first, with one entry for each frame.
  std::vector<json*> refs_;
  std::vector<Frame> frames_;
  Table table_ = Table::kNone;
  std::string table_name_;
  int table_depth_ = 0;
  std::string pending_key_;
  std::vector<std::string> entry_strings_;
  int entry_numbers_ = 0;
  double entry_score_ = 0.0;
};

}  // namespace

Result<TokenizerJson> parse_tokenizer_json(std::string_view text) {
  TokenizerJson out;
  Handler handler(out);
  bool ok = false;
  try {
    ok = json::sax_parse(text.begin(), text.end(), &handler);
  } catch (const std::exception& e) {
    return fail("not valid tokenizer JSON: {}", e.what());
  }
  // Text left over after the document also ends here, since sax_parse is strict by default.
  if (!ok) {
    return fail("not valid tokenizer JSON: {}", handler.error.empty() ? "unexpected end" : handler.error);
  }
  return out;
}

}  // namespace nuvrel::tok
