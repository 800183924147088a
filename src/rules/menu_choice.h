// Which rule a pick-list answer chooses: one rule, kept here so that vizuzi
// (driver/choose_entry.h) and muro-host's account of a run read an answer
// alike.
#pragma once

#include <cstdint>

// The entry an answer names: the item number under status 0 or 2, less 1,
// when it lies within the table of `entry_count` entries; -1 otherwise.
inline int16_t entry_from_answer(uint16_t status, int16_t item, int16_t entry_count) {
  if (status != 0 && status != 2) return -1;
  if (item < 1 || item > entry_count) return -1;
  return static_cast<int16_t>(item - 1);
}
