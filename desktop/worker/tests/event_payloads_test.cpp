/*
 * Pins the JSON text the worker sends with its events, mostly by emitting into a recording sink
 * and comparing whole strings, so that a changed key order, float form or null shows up at once.
 * Two shapes are told apart: records keep the order in which they were declared, while maps come
 * out sorted by key and widen their floats. Small hand-made documents supply the text, pages and
 * character boxes behind the opened and entity payloads. The last test runs the progress callback
 * on a clock it moves by hand, so its timing does not depend on the machine.
 */
#include "desktop/worker/event_payloads.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "core/page_geometry.h"
#include "desktop/worker/detect_progress.h"
#include "desktop/worker/open_payloads.h"
#include "desktop/worker/tests/worker_test_support.h"

namespace nuvrel::desktop {
namespace {

using testing::EventLog;

// A record writes the shortest decimal that reads back as the same float, while a map turns the
// float into a double first and so shows the digits the float really holds. JSON has no NaN or
// infinity, so both write null for them.
TEST(EventPayloads, FloatsAreWrittenShortestInRecordsAndWidenedInMaps) {
  struct Case {
    float value;
    std::string record;
    std::string map;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // 612, 1 and 0.5 are exact in binary and look alike in both forms. 0.97 is not: the nearest
  // float is 0.9700000286102295 as a double. 1e-45f is the smallest positive float, whose true
  // value is about 1.4e-45, yet "1e-45" is enough to name it among floats.
  const std::vector<Case> cases = {
      {612.0f, "612.0", "612.0"},
      {0.97f, "0.97", "0.9700000286102295"},
      {1.0f, "1.0", "1.0"},
      {0.5f, "0.5", "0.5"},
      {595.27563f, "595.27563", "595.275634765625"},
      {1e-45f, "1e-45", "1.401298464324817e-45"},
      {nan, "null", "null"},
      {inf, "null", "null"},
      {-inf, "null", "null"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(record_float(c.value).dump(), c.record) << c.record;
    EXPECT_EQ(map_float(c.value).dump(), c.map) << c.record;
  }
}

// Byte order puts capitals before small letters, so "Zeta" comes ahead of "done" although it was
// added last.
TEST(EventPayloads, MapsAreWrittenWithKeysInByteOrderAtEveryDepth) {
  EventLog log;
  nlohmann::json map;
  map["total"] = 3;
  map["id"] = 1;
  map["done"] = 2;
  // The inner pairs become an object because each starts with a string, and json::array keeps the
  // outer list an array although it has one element. The object is filled as t, b, page and must
  // come out as b, page, t, which shows that sorting reaches below the top level.
  map["Zeta"] = nlohmann::json::array({nlohmann::json{{"t", 1}, {"b", 2}, {"page", 0}}});
  emit_json_event(log, "redact:progress", map);
  EXPECT_EQ(log.events()[0].json, R"({"Zeta":[{"b":2,"page":0,"t":1}],"done":2,"id":1,"total":3})");
}

TEST(EventPayloads, RecordsKeepTheirDeclaredOrder) {
  EventLog log;
  // The values follow the field order of the expected line, from id to ms. The empty optional for
  // the error must appear as null; the key is not left out.
  DonePayload done{7, true, "/out/c\xff.pdf", {0, 2}, {"w1"}, std::nullopt, 12};
  done.dest = "/out/c.pdf";
  emit_redact_done(log, done);
  // A whole-number width keeps its ".0", and a height that is not a number becomes null instead of
  // spoiling the line.
  emit_redact_preview(log, PreviewPayload{4, 1, "/v/page1_3.jpg", 612.0f, std::nanf("")});
  EXPECT_EQ(log.lines(),
            (std::vector<std::string>{
                R"(redact:done {"id":7,"ok":true,"dest":"/out/c.pdf","pagesRasterized":[0,2],"warnings":["w1"],"error":null,"ms":12})",
                R"(redact:preview {"id":4,"page":1,"path":"/v/page1_3.jpg","pageWidth":612.0,"pageHeight":null})",
            }));
}

// Five jobs go in and four lines come out, since a reload has no request id to answer and emits
// nothing. A failed redaction has no error event of its own: it answers with an ordinary done
// record whose ok is false. A failed batch reports a total of 0 even though two inputs were
// queued.
TEST(EventPayloads, JobErrorsAnswerEachKindOfJob) {
  EventLog log;
  const std::string message = "the engine failed to load";
  emit_job_error(log, Job{Job::Reload{"/m"}}, message);
  emit_job_error(log, Job{Job::Open{"/a.txt", {}, nullptr, 5}}, message);
  emit_job_error(log, Job{Job::Preview{6, 2, 1400}}, message);
  emit_job_error(log, Job{Job::Redact{{{0, 1}}, "/b", 7, 200.0f, true}}, message);
  emit_job_error(log, Job{Job::Batch{{"/a", "/b"}, "/o", {}, nullptr, 8, 0.5f, 200.0f, false}}, message);
  EXPECT_EQ(log.lines(),
            (std::vector<std::string>{
                R"(redact:opened-error {"id":5,"message":"the engine failed to load"})",
                R"(redact:preview-error {"id":6,"message":"the engine failed to load","page":2})",
                R"(redact:done {"id":7,"ok":false,"dest":null,"pagesRasterized":[],"warnings":[],"error":"the engine failed to load","ms":0})",
                R"(redact:batch-done {"done":0,"error":"the engine failed to load","id":8,"total":0})",
            }));
}

TEST(EventPayloads, ASinkThatThrowsLosesTheEventOnly) {
  // The free functions of the same name end up in this method, so the exception has to be caught
  // on their side. Both the map route and the record route are tried.
  struct ThrowingSink : EventSink {
    void emit_json_event(std::string_view, const nlohmann::ordered_json&) override { throw std::runtime_error("gone"); }
  } sink;
  EXPECT_NO_THROW(emit_json_event(sink, "redact:progress", {{"id", 1}}));
  EXPECT_NO_THROW(emit_redact_done(sink, DonePayload{}));
}

// The content is left empty on purpose of nothing but the outer text: the opened payload below
// still carries the full text, which shows that it reads the document's own string.
Document text_document(std::string text) { return Document{"/d/notes.txt", std::move(text), PlainText{}}; }

// The pages share one text: "Jane" covers offsets 0 to 4, two line breaks belong to neither page,
// and "Doe" covers 6 to 9. Only the second page is marked as read by OCR.
Document pdf_document() {
  PdfContent content;
  content.text = "Jane\n\nDoe";
  PdfPage first;
  first.start = 0;
  first.end = 4;
  first.width = 612.0f;
  first.height = 792.0f;
  // Each box is 8 units wide and starts where the one before ends, so the four letters together
  // span 72 to 104. The box index counts from the start of its page, not of the whole text.
  for (size_t i = 0; i < 4; ++i) first.boxes.push_back(CharBox{i, 72.0f + i * 8, 700.0f, 80.0f + i * 8, 712.5f});
  PdfPage second = first;
  // The copy brought the first page's four boxes along; without this they would stay in front of
  // the three added below.
  second.boxes.clear();
  second.start = 6;
  second.end = 9;
  second.ocr = true;
  for (size_t i = 0; i < 3; ++i) second.boxes.push_back(CharBox{i, 72.0f + i * 8, 100.0f, 80.0f + i * 8, 110.1f});
  content.pages = {first, second};
  // The document and its PDF content both hold the text, so a copy is taken before the content is
  // moved away.
  const std::string text = content.text;
  return Document{"/d/scan.pdf", text, std::move(content)};
}

// The path and name come from the argument, not from the document, which was built with another
// path. "chars" counts bytes: "café" and a line break make 6, because é takes two. Text and Word
// documents send their text along, while PDFs and images send null.
TEST(OpenPayloads, OpenedRecordsByKind) {
  EXPECT_EQ(opened_payload(3, "/d/caf\xc3\xa9.txt", text_document("caf\xc3\xa9\n")).dump(),
            R"({"id":3,"path":"/d/café.txt","name":"café.txt","kind":"text","pages":1,"chars":6,"scannedPages":[],"text":"café\n"})");
  // The byte ff cannot occur in UTF-8, so it is written as the replacement character (ef bf bd) in
  // both path and name. Page 1 is listed as scanned because its OCR mark is set.
  EXPECT_EQ(opened_payload(4, "/d/bad\xff.pdf", pdf_document()).dump(),
            "{\"id\":4,\"path\":\"/d/bad\xef\xbf\xbd.pdf\",\"name\":\"bad\xef\xbf\xbd.pdf\",\"kind\":\"pdf\","
            R"("pages":2,"chars":9,"scannedPages":[1],"text":null})");
  // Two pixels of three bytes each need the 6 bytes given. An image counts as one page, and that
  // page as scanned.
  Document image{"/d/p.png", "x\n", ImageContent{"x\n", RgbRaster{2, 1, std::vector<uint8_t>(6)}, {}}};
  EXPECT_EQ(opened_payload(5, "/d/p.png", image).dump(),
            R"({"id":5,"path":"/d/p.png","name":"p.png","kind":"image","pages":1,"chars":2,"scannedPages":[0],"text":null})");
  Document word{"/d/w.docx", "w", DocxContent{}};
  EXPECT_EQ(opened_payload(6, "/d/w.docx", word).dump(),
            R"({"id":6,"path":"/d/w.docx","name":"w.docx","kind":"docx","pages":1,"chars":1,"scannedPages":[],"text":"w"})");
}

TEST(OpenPayloads, EntitiesCarryTheirRectanglesAndWidenedFloats) {
  const Document pdf = pdf_document();
  // The first entity runs across both pages, so it gets one rectangle per page, each the union of
  // its letters' boxes; the line breaks at offsets 4 and 5 have no box. The second lies on page 1
  // alone, and its NaN confidence becomes null.
  std::vector<Entity> entities = {
      Entity::make(pdf.text, 0, 9, "person", CategoryKey::name, 0.97f, EntitySource::Ml),
      Entity::make(pdf.text, 6, 9, "term", CategoryKey::custom, std::nanf(""), EntitySource::Rule),
  };
  EventLog log;
  emit_json_event(log, "redact:entities", entities_payload(2, pdf, entities, true));
  EXPECT_EQ(log.events()[0].json,
            R"({"cancelled":true,"entities":[)"
            R"({"category":"name","confidence":0.9700000286102295,"end":9,"label":"person","rects":[{"b":700.0,"l":72.0,"page":0,"r":104.0,"t":712.5},{"b":100.0,"l":72.0,"page":1,"r":96.0,"t":110.0999984741211}],"source":"ml","start":0,"text":"Jane\n\nDoe"},)"
            R"({"category":"custom","confidence":null,"end":9,"label":"term","rects":[{"b":100.0,"l":72.0,"page":1,"r":96.0,"t":110.0999984741211}],"source":"rule","start":6,"text":"Doe"}],)"
            R"("id":2})");
  // Plain text has no page boxes, and the key is then an empty array, neither null nor absent.
  EXPECT_EQ(entity_json(text_document("Jane"), Entity::make("Jane", 0, 4, "person", CategoryKey::name, 1.0f,
                                                            EntitySource::Ml))["rects"],
            nlohmann::json::array());
}

TEST(DetectProgress, EmitsAtMostEvery100MsAndStopsOnceCancelled) {
  EventLog log;
  // The callback's clock reads this variable by reference, so adding to it below moves time
  // forward for the callback.
  auto now = std::chrono::steady_clock::time_point{};
  auto flag = testing::new_flag();
  // Each callback comes 40 ms after the one before.
  DetectProgress progress = report_progress(log, 5, flag, [&now] { return now; });
  std::vector<uint64_t> emitted_at;
  for (size_t call = 1; call <= 10; ++call) {
    now += std::chrono::milliseconds(40);
    EXPECT_TRUE(progress(call, 10));
  }
  for (const auto& event : log.events()) emitted_at.push_back(event.value()["done"]);
  // Time counts from the creation of the callback: calls 1 and 2 come at 40 and 80 ms and stay
  // silent, call 3 at 120 ms emits. The wait then restarts, giving 6 at 240 ms and 9 at 360 ms.
  // Call 10 is only 40 ms later and is silent, although it is the final step.
  EXPECT_EQ(emitted_at, (std::vector<uint64_t>{3, 6, 9}));
  EXPECT_EQ(log.events()[0].json, R"({"done":3,"id":5,"total":10})");

  // A clock that goes back counts as no time; the flag stops detection
  // whether or not the call emits.
  now -= std::chrono::seconds(5);
  flag->store(true);
  EXPECT_FALSE(progress(10, 10));
  EXPECT_EQ(log.events().size(), 3u);
  EXPECT_FALSE(keep_detecting(flag)(1, 2));
  EXPECT_TRUE(keep_detecting(testing::new_flag())(1, 2));
  EXPECT_TRUE(log.events().size() == 3u) << "keep_detecting emits nothing";
}

}  // namespace
}  // namespace nuvrel::desktop
