// Answering the program's pick-list: with a fixed item (--pick), with a
// scripted status word and item (--menu-answer), on the terminal, or not at
// all when nothing can answer it. The request server asks; what it gets
// back is both the answer for the program and what happened, for the run's
// outcome.
#pragma once

#include <string>
#include <vector>

#include "host/link_protocol.h"
#include "muro-host/link/pick_list_answerer.h"
#include "muro-host/menu/preview_feed.h"

enum AnswerKind {
  ANSWER_NOBODY,    // no terminal and no choice given: left without a choice
  ANSWER_ITEM,      // `item`, when the pick-list has it
  ANSWER_SCRIPTED,  // exactly `scripted`, whatever the pick-list holds
  ANSWER_TERMINAL,  // the user chooses on the terminal
};

struct MenuAnswerer : PickListAnswerer {
  AnswerKind kind = ANSWER_NOBODY;
  int item = 0;          // ANSWER_ITEM, from 1
  MenuChoice scripted;   // ANSWER_SCRIPTED
  // ANSWER_TERMINAL: the program whose rules the list previews beside
  // their labels, and what makes the previews (not owned); empty or
  // nullptr: no previews.
  std::string preview_program;
  PreviewFeed* previews = nullptr;
  // The rule checker's line on each rule, in pick-list order, UTF-8; ""
  // for none (rules/rule_file_problems.h). The terminal list marks them,
  // and the end-of-run line is preceded by the chosen rule's.
  std::vector<std::string> rule_problems;

  // The terminal list previews each rule on the session's sample line
  // (sample_line.h), none when there is none.
  MenuOutcome answer(const MenuView& menu, const HostSession& session) const override;
};

