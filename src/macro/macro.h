#pragma once
// The macro module: the fixed-size macro record and its events
// (macro_record.h, record_edit.h), the library of groups and macros kept in
// res/MacroDock/MacroData/macroConfig.json (macro_library.h) and the other
// macro lists (macro_list.h), group import and export in plain, encrypted
// and legacy ".dat" form (group_import.h, decrypt_file.h, dat_file.h), key
// codes and names (mac_vk_and_text.h, keyboard_layout.h, event_text.h) and
// the recorder that turns captured keys into events (recorder.h).

#include "macro/event_text.h"
#include "macro/group_import.h"
#include "macro/mac_vk_and_text.h"
#include "macro/macro_library.h"
#include "macro/macro_list.h"
#include "macro/recorder.h"
