#include "muro-host/run/text_load.h"

#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <system_error>
#include <thread>

#include "muro-host/run/signal_guard.h"
#include "muro-host/text/host_text.h"
#include "muro-host/text/text_file.h"

namespace {

void read_and_split(const RunPlan& plan, RunOutcome* outcome, TextLoad* load) {
  load->read = read_text_source(plan.source, HOST_TEXT_BYTES_MAX, &load->bytes, &outcome->stamp,
                                &load->read_error);
  if (!load->read) return;
  HostText* text = &outcome->text;
  SignalsHeld held;
  load->split = text_from_bytes(text, std::move(load->bytes), plan.subject.c_str(), &load->split_error);
  if (plan.filter) guard_set_fallback_output(text->original.data(), text->original.size());
}

bool is_large_text_file(const char* source) {
  struct stat info;
  int found = std::strcmp(source, "-") == 0 ? fstat(STDIN_FILENO, &info) : stat(source, &info);
  return found == 0 && S_ISREG(info.st_mode) && info.st_size >= TEXT_THREAD_MIN_BYTES;
}

}  // namespace

void load_text_beside(const RunPlan& plan, RunOutcome* outcome, TextLoad* load,
                      const std::function<void()>& meanwhile) {
  if (is_large_text_file(plan.source)) {
    // This thread holds the guarded signals off while the reader lives and
    // the reader takes the mask this thread had: a signal meanwhile is
    // handled where the reading is, as it would be without the thread.
    SignalsHeld held;
    try {
      std::thread reader([&] {
        pthread_sigmask(SIG_SETMASK, &held.saved, nullptr);
        read_and_split(plan, outcome, load);
      });
      meanwhile();
      reader.join();
      return;
    } catch (const std::system_error&) {
      // No thread to be had: one thing after the other, below.
    }
  }
  meanwhile();
  read_and_split(plan, outcome, load);
}
