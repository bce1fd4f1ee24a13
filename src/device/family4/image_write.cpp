#include "device/family4/image_write.h"

#include <algorithm>
#include <cstdio>

#include "device/commands.h"

namespace pelmora::device {
namespace {

std::string BlockName(int number, uint16_t address) {
  char text[48];
  std::snprintf(text, sizeof text, "block %d at 0x%04X", number, address);
  return text;
}

std::string AddressList(const std::vector<uint16_t>& addresses) {
  std::string out;
  char text[8];
  for (uint16_t a : addresses) {
    std::snprintf(text, sizeof text, "0x%04X", a);
    out += (out.empty() ? "" : ", ") + std::string(text);
  }
  return out;
}

// Addresses of `block` that `read` does not hold as written.
std::vector<uint16_t> Differences(const Block& block, const std::vector<uint8_t>& read) {
  std::vector<uint16_t> out;
  for (size_t i = 0; i < block.data.size(); ++i)
    if (i >= read.size() || read[i] != block.data[i]) out.push_back(static_cast<uint16_t>(block.address + i));
  return out;
}

class Writer {
 public:
  Writer(const hid::HandlePtr& handle, SendResult& result, int units, const ProgressFn& progress)
      : handle_(handle), result_(result), units_(std::max(1, units)), progress_(progress) {}

  bool Write(const Block& block, int number) {
    if (BlockWrite(handle_, block.address, block.data, &result_.error)) return true;
    result_.where = BlockName(number, block.address);
    return false;
  }

  // False on a failed transfer; `wrong` gets the addresses that read back wrong.
  bool Check(const Block& block, int number, std::vector<uint16_t>& wrong) {
    std::vector<uint8_t> read;
    if (!BlockRead(handle_, block.address, block.data.size(), read, &result_.error)) {
      result_.where = "verifying " + BlockName(number, block.address);
      return false;
    }
    wrong = Differences(block, read);
    return true;
  }

  void Advance(int bytes) {
    done_ += bytes;
    if (progress_) progress_(std::min(100, done_ * 100 / units_));
  }

 private:
  const hid::HandlePtr& handle_;
  SendResult& result_;
  const int units_;
  const ProgressFn& progress_;
  int done_ = 0;
};

}  // namespace

std::string SendResult::Reason() const {
  if (ok) return "";
  if (!mismatched.empty()) return "read back wrong at " + AddressList(mismatched);
  // The status already says the mouse went away: only where it happened.
  if (error.Unplugged()) return "during " + where;
  return where + ": " + error.Text();
}

SendResult SendImage(const hid::HandlePtr& memory, const hid::HandlePtr& finishHandle,
                     const ConfigImage& bytes, bool verify, const ProgressFn& progress) {
  SendResult result;
  const std::vector<Block> blocks = SplitBlocks(bytes);
  result.blocksTotal = static_cast<int>(blocks.size());
  const int total = static_cast<int>(bytes.size());
  Writer writer(memory, result, verify ? 2 * total : total, progress);
  result.ok = true;
  for (size_t b = 0; b < blocks.size() && result.ok; ++b) {
    if (!writer.Write(blocks[b], static_cast<int>(b) + 1)) {
      result.ok = false;
      break;
    }
    result.bytesSent += static_cast<int>(blocks[b].data.size());
    ++result.blocksSent;
    writer.Advance(static_cast<int>(blocks[b].data.size()));
  }
  // Read back before the save: a block that reads wrong is written once
  // more; what is still wrong then fails the apply with its addresses.
  for (size_t b = 0; verify && result.ok && b < blocks.size(); ++b) {
    const int number = static_cast<int>(b) + 1;
    std::vector<uint16_t> wrong;
    result.ok = writer.Check(blocks[b], number, wrong);
    if (result.ok && !wrong.empty()) {
      ++result.blocksRewritten;
      result.ok = writer.Write(blocks[b], number) && writer.Check(blocks[b], number, wrong);
      if (result.ok && !wrong.empty()) {
        result.mismatched.insert(result.mismatched.end(), wrong.begin(), wrong.end());
        result.where = BlockName(number, blocks[b].address);
      }
    }
    if (result.ok) writer.Advance(static_cast<int>(blocks[b].data.size()));
  }
  // Every block is checked even after one stayed wrong, so the failure
  // names all the addresses at once.
  if (!result.mismatched.empty()) result.ok = false;
  // The save is sent whatever happened, so the mouse leaves the memory
  // operation; blocks already programmed stay.
  Finish(finishHandle);
  if (progress) progress(result.ok ? 100 : 0);
  return result;
}

}  // namespace pelmora::device
