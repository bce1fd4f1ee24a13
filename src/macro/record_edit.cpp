/*
 * Edits a record's events in place, shifting the parallel slot arrays and moving num and the
 * per-kind counters with each edit. LED and code-251 events refer to data blocks by the index in
 * ext0, so removing one also compacts those blocks.
 */
#include "macro/record_edit.h"

#include <algorithm>

namespace pelmora::macro {

namespace {

// Closes the gap a removed LED or code-251 event leaves in its blocks: later
// events of the kind point one block lower and the blocks move down.
template <typename Blocks>
void CloseBlockGap(MacroRecord& r, int removed, uint8_t code, Blocks& blocks) {
  const int count = static_cast<int>(blocks.size());
  const int b = r.extVal[removed][0];
  // A block index outside the block array refers to no block, so nothing moves.
  if (b >= count) return;
  for (int j = removed + 1; j < r.num; ++j) {
    if (r.macVal[j] == code && r.extVal[j][0] > b && r.extVal[j][0] <= count) --r.extVal[j][0];
  }
  // For example, with five LED blocks and b = 1, blocks 2..4 move to 1..3 and block 4 is cleared.
  // A later LED event that pointed at block 3 now points at 2.
  for (int k = b; k + 1 < count; ++k) blocks[k] = blocks[k + 1];
  blocks[count - 1] = {};
}

}  // namespace

EditResult InsertEventAt(MacroRecord& r, int i, const MacroEvent& e) {
  const int n = std::min<int>(r.num, kMaxEvents);
  if (n >= kMaxEvents) return EditResult::kFull;
  const EventKind kind = KindOf(e.code);
  if (kind == EventKind::kXY && r.numXY + 1 > kMaxXYMoves) return EditResult::kTooManyXY;
  i = std::clamp(i, 0, n);
  // Copies from the end toward i, so no slot is overwritten before it has been moved.
  for (int k = n; k > i; --k) r.SetEvent(k, r.Event(k - 1));
  r.SetEvent(i, e);
  r.num = static_cast<uint16_t>(n + 1);
  r.AdjustCounter(kind, +1);
  return EditResult::kDone;
}

EditResult ReplaceEventAt(MacroRecord& r, int i, const MacroEvent& e) {
  if (i < 0 || i >= std::min<int>(r.num, kMaxEvents)) return EditResult::kBadIndex;
  const EventKind before = KindOf(r.macVal[i]);
  const EventKind after = KindOf(e.code);
  // Only a change into XY can raise the XY count; replacing one XY move with another keeps it.
  if (after == EventKind::kXY && before != EventKind::kXY && r.numXY + 1 > kMaxXYMoves) {
    return EditResult::kTooManyXY;
  }
  if (before != after) {
    r.AdjustCounter(before, -1);
    r.AdjustCounter(after, +1);
  }
  r.SetEvent(i, e);
  return EditResult::kDone;
}

EditResult RemoveEventAt(MacroRecord& r, int i) {
  const int n = std::min<int>(r.num, kMaxEvents);
  if (n == 0 || i < 0 || i >= n) return EditResult::kBadIndex;
  const EventKind kind = KindOf(r.macVal[i]);
  r.AdjustCounter(kind, -1);
  // Runs before the shift, while slot i still holds the removed event's block index and later
  // events keep their slots.
  if (kind == EventKind::kLed) CloseBlockGap(r, i, kCodeLed, r.ledBlocks);
  if (kind == EventKind::k251) CloseBlockGap(r, i, kCode251, r.extBlocks);
  for (int k = i; k + 1 < n; ++k) r.SetEvent(k, r.Event(k + 1));
  r.ClearSlot(n - 1);
  r.num = static_cast<uint16_t>(n - 1);
  return EditResult::kDone;
}

}  // namespace pelmora::macro
