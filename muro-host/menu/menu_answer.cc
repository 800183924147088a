#include "muro-host/menu/menu_answer.h"

#include "muro-host/menu/pick_list.h"

MenuOutcome answer_pick_list(const MenuAnswerer& answerer, const MenuView& menu, int link_fd,
                             const PreviewSample& sample) {
  MenuOutcome outcome;  // left without a choice unless something below makes one
  outcome.end = PICK_LIST_ANSWERED;
  outcome.items = menu.count;
  switch (answerer.kind) {
    case ANSWER_ITEM:
      if (answerer.item <= menu.count) {
        outcome.choice = {0, static_cast<uint16_t>(answerer.item)};
      } else {
        outcome.end = PICK_LIST_BEYOND_ITEMS;
      }
      break;
    case ANSWER_SCRIPTED:
      outcome.choice = answerer.scripted;
      break;
    case ANSWER_NOBODY:
      outcome.end = PICK_LIST_UNSEEN;
      break;
    case ANSWER_TERMINAL: {
      PickPreviews previews;
      if (!answerer.preview_program.empty() && sample.line > 0)
        previews = {answerer.preview_program, sample};
      PickResult result = run_pick_list(menu, link_fd, previews);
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
