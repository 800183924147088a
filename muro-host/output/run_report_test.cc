#include "muro-host/output/run_report.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "muro-host/base/exit_status.h"

namespace {

// An outcome of a run over "12\n3\nnote\n4\n5\n" that ended by itself.
struct Outcome {
  explicit Outcome(int status = HOST_DONE_STATUS) {
    std::string err;
    EXPECT_TRUE(text_from_bytes(&outcome.text, "12\n3\nnote\n4\n5\n", "t", &err)) << err;
    outcome.end = RUN_ENDED;
    outcome.program_status = status;
    plan.source = "notes.txt";
    plan.subject = "notes.txt";
    plan.program_name = "vizuzi";
  }
  Outcome& chose(uint16_t status, uint16_t item, std::vector<std::string> items) {
    outcome.pick_list.end = PICK_LIST_ANSWERED;
    outcome.pick_list.items = static_cast<int>(items.size());
    outcome.pick_list.choice = {status, item};
    outcome.pick_list_items = std::move(items);
    return *this;
  }
  Outcome& put(long line, const std::string& text) {
    text_put_line(&outcome.text, line, text.data(), text.size());
    return *this;
  }
  Outcome& block(int first, int last) {
    plan.view.block = true;
    plan.view.block_first = first;
    plan.view.block_last = last;
    return *this;
  }
  Outcome& cursor(int line) {
    outcome.cursor_line = line;
    return *this;
  }
  Outcome& offset(long lines) {
    plan.diff_line_offset = lines;
    return *this;
  }
  Outcome& backup() {
    plan.backup = true;
    return *this;
  }
  Outcome& fault() {
    outcome.program_status = PROGRAM_FAULT_STATUS;
    return *this;
  }
  Outcome& filter() {
    plan.filter = true;
    plan.subject = "standard input";
    return *this;
  }
  std::string line(bool saved = false, const std::string& fault_word = {}) const {
    return end_of_run_line(plan, outcome, saved, fault_word);
  }

  RunPlan plan;
  RunOutcome outcome;
};

const std::vector<std::string> RULES = {"cm \xE2\x86\x92 inch", "halve", ""};

TEST(RunReport, TheEndOfRunLine) {
  // Counted against the numeric lines: four of the five.
  EXPECT_EQ(Outcome().chose(0, 1, RULES).put(1, "4.72 in").put(2, "1.18 in").put(5, "1.97 in").line(true),
            "rule 1 (cm \xE2\x86\x92 inch): 3 of 4 numeric lines changed; saved notes.txt");
  // A line rewritten and given its text back did not change.
  EXPECT_EQ(Outcome().chose(2, 2, RULES).put(1, "6").put(1, "12").put(4, "2").line(true),
            "rule 2 (halve): 1 of 4 numeric lines changed; saved notes.txt");
  EXPECT_EQ(Outcome().chose(0, 2, RULES).line(), "rule 2 (halve): 0 of 4 numeric lines changed; notes.txt left as it was");
  EXPECT_EQ(Outcome().chose(0, 3, RULES).block(4, 4).put(4, "8").line(true),
            "rule 3: 1 of 1 numeric line changed; saved notes.txt");
  EXPECT_EQ(Outcome().chose(0, 3, RULES).put(4, "8").backup().line(true),
            "rule 3: 1 of 4 numeric lines changed; saved notes.txt, the old one kept as notes.txt~");
  // Esc, an answer without a choice, an item the program does not have.
  EXPECT_EQ(Outcome().chose(1, 0, RULES).line(), "no rule chosen; notes.txt left as it was");
  EXPECT_EQ(Outcome().chose(0, 0, RULES).line(), "no rule chosen; notes.txt left as it was");
  EXPECT_EQ(Outcome().chose(0, 4, RULES).line(), "no rule chosen; notes.txt left as it was");
  // No pick-list (answered by --menu-answer): nothing to name the rule by.
  EXPECT_EQ(Outcome().line(), "nothing changed; notes.txt left as it was");
  EXPECT_EQ(Outcome().put(1, "x").line(true), "1 line changed; saved notes.txt");

  // A fault names the cursor's line and counts the numeric lines before it.
  EXPECT_EQ(Outcome(PROGRAM_FAULT_STATUS).chose(0, 2, RULES).put(1, "6").put(2, "1.5").cursor(4).line(false, "Overflow"),
            "rule 2 (halve): fault on line 4 (Overflow); 2 of 2 numeric lines changed before it; notes.txt left as it was");
  EXPECT_EQ(Outcome(PROGRAM_FAULT_STATUS).chose(0, 2, RULES).cursor(1).line(),
            "rule 2 (halve): fault on line 1; 0 of 0 numeric lines changed before it; notes.txt left as it was");
  // A cursor off the range names no line; the range counts whole.
  for (int cursor : {0, 3})
    EXPECT_EQ(Outcome(PROGRAM_FAULT_STATUS).chose(0, 2, RULES).block(1, 2).put(1, "6").cursor(cursor).line(),
              "rule 2 (halve): fault; 1 of 2 numeric lines changed before it; notes.txt left as it was");
  EXPECT_EQ(Outcome(PROGRAM_FAULT_STATUS).put(1, "6").line(), "vizuzi ended with status 3; notes.txt left as it was");

  // Filter mode: no file part; line numbers moved by the region's offset.
  EXPECT_EQ(Outcome().chose(0, 2, RULES).put(1, "6").filter().line(), "rule 2 (halve): 1 of 4 numeric lines changed");
  EXPECT_EQ(Outcome().chose(1, 0, RULES).filter().line(), "no rule chosen");
  EXPECT_EQ(Outcome(PROGRAM_FAULT_STATUS).chose(0, 2, RULES).put(1, "6").cursor(2).offset(10).filter().line(),
            "rule 2 (halve): fault on line 12; 1 of 1 numeric line changed before it");
  EXPECT_EQ(Outcome(PROGRAM_FAULT_STATUS).filter().line(), "vizuzi ended with status 3; the lines before the fault are converted");
}

// The numeric lines from which no number was read, named after the count,
// in filter mode even after a fault (their rewritten text goes out), and
// past five counted.
TEST(RunReport, TheLinesThatHeldNoNumber) {
  auto over = [](const std::string& text) {
    Outcome o;
    std::string err;
    o.outcome.text = HostText{};
    EXPECT_TRUE(text_from_bytes(&o.outcome.text, text, "t", &err)) << err;
    return o;
  };
  EXPECT_EQ(over("-\nx\n  - 2\n-5\n").chose(0, 2, RULES).put(1, "-0").put(3, "-0").put(4, "-2.5").line(true),
            "rule 2 (halve): 3 of 3 numeric lines changed; 2 lines held no number and were rewritten: 1, 3; "
            "saved notes.txt");
  EXPECT_EQ(over("--\n4\n").chose(0, 2, RULES).put(1, "-0").put(2, "2").offset(7).filter().line(),
            "rule 2 (halve): 2 of 2 numeric lines changed; 1 line held no number and was rewritten: 8");
  EXPECT_EQ(over("-\n-\n-\n-\n-\n-\n").chose(0, 2, RULES).filter().line(),
            "rule 2 (halve): 0 of 6 numeric lines changed; 6 lines held no number and were rewritten: 1, 2, 3, 4, 5, 6");
  EXPECT_EQ(over("-\n-\n-\n-\n-\n-\n-\n").chose(0, 2, RULES).filter().line(),
            "rule 2 (halve): 0 of 7 numeric lines changed; 7 lines held no number and were rewritten: 1, 2, 3, 4, 5 "
            "and 2 more");
  // After a fault: only those before its line; none named when nothing is saved.
  EXPECT_EQ(over("-\n9\n-\n").chose(0, 2, RULES).cursor(2).filter().fault().line(),
            "rule 2 (halve): fault on line 2; 0 of 1 numeric line changed before it; 1 line held no number and "
            "was rewritten: 1");
  EXPECT_EQ(over("-\n9\n-\n").chose(0, 2, RULES).cursor(2).fault().line(),
            "rule 2 (halve): fault on line 2; 0 of 1 numeric line changed before it; notes.txt left as it was");
}

// The label reads as UTF-8 whether the rule file is UTF-8 or Shift-JIS,
// the encoding judged from all the labels together, and holds no control.
TEST(RunReport, TheLabelIsShownInUtf8) {
  const std::string metre_sjis = "\x83\x81\x81\x5B\x83\x67\x83\x8B", metre_utf8 = "\xE3\x83\xA1\xE3\x83\xBC\xE3\x83\x88\xE3\x83\xAB";
  EXPECT_EQ(Outcome().chose(0, 1, {"double", metre_sjis}).filter().line(), "rule 1 (double): 0 of 4 numeric lines changed");
  EXPECT_EQ(Outcome().chose(0, 2, {"double", metre_sjis}).filter().line(), "rule 2 (" + metre_utf8 + "): 0 of 4 numeric lines changed");
  EXPECT_EQ(Outcome().chose(0, 2, {"double", metre_utf8}).filter().line(), "rule 2 (" + metre_utf8 + "): 0 of 4 numeric lines changed");
  // Control characters, which would reach the terminal, as escapes.
  EXPECT_EQ(Outcome().chose(0, 1, {"t\x1B]2;x\x07", metre_sjis}).filter().line(),
            "rule 1 (t\\x1B]2;x\\x07): 0 of 4 numeric lines changed");
  EXPECT_EQ(Outcome().chose(0, 1, {"c1 \xC2\x9B" "2J"}).filter().line(), "rule 1 (c1 \\xC2\\x9B2J): 0 of 4 numeric lines changed");
}

TEST(RunReport, ARunWithoutAResult) {
  for (int status : {HOST_DONE_STATUS, PROGRAM_FAULT_STATUS}) EXPECT_TRUE(run_has_result(Outcome(status).outcome));
  for (int status : {1, 4}) EXPECT_FALSE(run_has_result(Outcome(status).outcome));
  Outcome failed;
  failed.outcome.end = RUN_FAILED;
  EXPECT_FALSE(run_has_result(failed.outcome));
}

}  // namespace
