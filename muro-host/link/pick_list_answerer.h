// Who answers the program's pick-list, as the request server sees it: an
// interface that the layer above implements (menu/menu_answer.h: a fixed
// item, a scripted answer, the terminal list, or nobody), and what became
// of the pick-list, for the run's outcome.
#pragma once

#include <string>

#include "host/link_protocol.h"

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

struct HostSession;

class PickListAnswerer {
 public:
  virtual ~PickListAnswerer() = default;
  // Answers one pick-list request of the program that `session` serves:
  // its text, the editor's view, the live cursor and the link, which a
  // terminal list watches so that a program that ends meanwhile ends the
  // wait.
  virtual MenuOutcome answer(const MenuView& menu, const HostSession& session) const = 0;
};
