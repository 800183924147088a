/*
 * Turns the configured kind of answer into one outcome for the request server. The outcome starts
 * as answered without a choice, and each case changes only what differs, so leaving the terminal
 * list needs no case of its own. Only the terminal case reads the session's text and runs the
 * list.
 */
#include "muro-host/menu/menu_answer.h"

#include <utility>

#include "muro-host/link/request_server.h"
#include "muro-host/menu/pass_lines.h"
#include "muro-host/menu/pick_list.h"
#include "muro-host/menu/sample_line.h"

MenuOutcome MenuAnswerer::answer(const MenuView& menu, const HostSession& session) const {
  MenuOutcome outcome;  // left without a choice unless something below makes one
  outcome.end = PICK_LIST_ANSWERED;
  outcome.items = menu.count;
  switch (kind) {
    case ANSWER_ITEM:
      if (item <= menu.count) {
        outcome.choice = {0, static_cast<uint16_t>(item)};
      } else {
        // With 3 items, item 4 ends here and `choice` keeps its default.
        outcome.end = PICK_LIST_BEYOND_ITEMS;
      }
      break;
    case ANSWER_SCRIPTED:
      outcome.choice = scripted;
      break;
    case ANSWER_NOBODY:
      outcome.end = PICK_LIST_UNSEEN;
      break;
    case ANSWER_TERMINAL: {
      PickPreviews beside;
      if (previews && !preview_program.empty()) {
        PreviewSample sample = choose_sample(*session.text, session.view, session.cursor_line);
        // Without a sample line `beside` stays empty, yet the lines without a number are still
        // filled in below.
        if (sample.line > 0) beside = {preview_program, sample, previews, {}};
      }
      NumericLines numeric = numeric_lines_of(*session.text, session.view, session.cursor_line);
      beside.no_number_lines = std::move(numeric.without_number);
      PickResult result = run_pick_list(menu, session.link_fd, beside, rule_problems);
      if (result.outcome == PICK_CHOSEN) {
        outcome.choice = {0, static_cast<uint16_t>(result.item)};
      } else if (result.outcome == PICK_TERMINAL_FAILED) {
        outcome.end = PICK_LIST_TERMINAL_FAILED;
        outcome.error = result.error;
      }
      break;
    }
  }
  return outcome;
}
