// The user's locale, taken when something first needs it rather than at
// the start: a filter run with its rule picked shows nothing and says
// nothing when it goes well, and loading the locale (its files, the alias
// list, the converters' cache) is a good part of such a short run.
//
// Only what muro-host uses of it: the characters (LC_CTYPE: the pick-list
// and the rules shown in the terminal's encoding, the encoding an ASCII
// text is taken to be in) and the language of the system's messages
// (LC_MESSAGES, given in LC_CTYPE's encoding). Every category would take
// twice as long to load.
#pragma once

// Sets LC_CTYPE and LC_MESSAGES from the environment, the first time only;
// safe to call from any thread. Call it before anything that depends on
// either category.
void use_user_locale();

// strerror(error) in the user's language, the locale taken first. errno
// is left as it was.
const char* system_error_text(int error);
