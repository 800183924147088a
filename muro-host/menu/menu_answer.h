// Answering the program's pick-list: with a fixed item (--pick), with a
// scripted status word and item (--menu-answer), on the terminal, or not at
// all when nothing can answer it. The request server asks; what it gets
// back is both the answer for the program and what happened, for the run's
// outcome.
#pragma once

#include <string>

#include "host/link_protocol.h"
#include "muro-host/preview/rule_preview.h"

enum AnswerKind {
  ANSWER_NOBODY,    // no terminal and no choice given: left without a choice
  ANSWER_ITEM,      // `item`, when the pick-list has it
  ANSWER_SCRIPTED,  // exactly `scripted`, whatever the pick-list holds
  ANSWER_TERMINAL,  // the user chooses on the terminal
};

struct MenuAnswerer {
  AnswerKind kind = ANSWER_NOBODY;
  int item = 0;          // ANSWER_ITEM, from 1
  MenuChoice scripted;   // ANSWER_SCRIPTED
  // ANSWER_TERMINAL: the program whose rules the list previews beside
  // their labels; empty: no previews.
  std::string preview_program;
};

// What became of a pick-list.
enum PickListEnd {
  PICK_LIST_NOT_SHOWN,        // the program asked for none
  PICK_LIST_ANSWERED,         // `choice` went back (a choice, or none: Esc, a vanished program)
  PICK_LIST_BEYOND_ITEMS,     // ANSWER_ITEM named an item the pick-list lacks; no choice went back
  PICK_LIST_UNSEEN,           // ANSWER_NOBODY; no choice went back
  PICK_LIST_TERMINAL_FAILED,  // the terminal list could not run (`error`); no choice went back
};

struct MenuOutcome {
  PickListEnd end = PICK_LIST_NOT_SHOWN;
  int items = 0;      // the pick-list's item count
  MenuChoice choice;  // what the program was answered
  std::string error;  // PICK_LIST_TERMINAL_FAILED: why
};

// True for the ends after which the run has converted nothing it should.
inline bool pick_list_failed(PickListEnd end) {
  return end == PICK_LIST_BEYOND_ITEMS || end == PICK_LIST_UNSEEN || end == PICK_LIST_TERMINAL_FAILED;
}

// Answers one pick-list request. `link_fd` is the link to the program,
// watched by the terminal list so that a program that ends meanwhile ends
// the wait (-1: none). The terminal list previews each rule on `sample`
// (none when its line is 0).
MenuOutcome answer_pick_list(const MenuAnswerer& answerer, const MenuView& menu, int link_fd,
                             const PreviewSample& sample);
