#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LineCutter.h"
#include "SerialRecorder.h"

namespace zorvek::vcalc {
namespace {

TEST(LineCutter, CutsAtCarriageReturnsAndStampsEachLineByItsFirstChunk) {
  LineCutter cutter;
  EXPECT_TRUE(cutter.Take(" 13.45", {5, 1}).empty());
  const std::vector<ReceivedLine> ended = cutter.Take("12\r 13.4513\r 13", {6, 2});
  ASSERT_EQ(ended.size(), 2u);
  EXPECT_EQ(ended[0].bytes, " 13.4512\r");
  EXPECT_EQ(ended[0].Text(), " 13.4512");
  EXPECT_EQ(ended[0].firstByte.tv_sec, 5);
  EXPECT_EQ(ended[1].bytes, " 13.4513\r");
  EXPECT_EQ(ended[1].firstByte.tv_sec, 6);
  ASSERT_TRUE(cutter.Waiting());
  EXPECT_EQ(cutter.Open().bytes, " 13");
  EXPECT_EQ(cutter.Open().Text(), " 13");
  EXPECT_EQ(cutter.Open().firstByte.tv_nsec, 2);
}

// 64 MB without a CR once held all 64 MB: a line that reaches the most
// kept ends there, cut, and the rest of it up to its CR is dropped.
TEST(LineCutter, CutsALineLongerThanItKeepsAndDropsItsRest) {
  LineCutter cutter;
  const std::string chunk(4096, 'x');
  std::vector<ReceivedLine> ended = cutter.Take(" 13.4512\r" + chunk, {5, 1});
  ASSERT_EQ(ended.size(), 2u);
  EXPECT_EQ(ended[0].bytes, " 13.4512\r");
  EXPECT_FALSE(ended[0].cut);
  EXPECT_EQ(ended[1].bytes, std::string(LineCutter::KeptBytes, 'x'));
  EXPECT_TRUE(ended[1].cut);
  EXPECT_EQ(ended[1].firstByte.tv_sec, 5);
  for (int i = 0; i < 4096; ++i) {
    ASSERT_TRUE(cutter.Take(chunk, {6, 0}).empty());
    ASSERT_FALSE(cutter.Waiting());
  }
  // The CR ends the dropped rest; what follows is a line of its own.
  ended = cutter.Take("xx\r 13.4513\r 13", {7, 3});
  ASSERT_EQ(ended.size(), 1u);
  EXPECT_EQ(ended[0].bytes, " 13.4513\r");
  EXPECT_EQ(ended[0].firstByte.tv_sec, 7);
  EXPECT_EQ(cutter.Open().bytes, " 13");
  // One byte short of the most kept, and a CR: ended whole.
  ended = cutter.Take(std::string(LineCutter::KeptBytes - 4, 'y') + "\r", {8, 0});
  ASSERT_EQ(ended.size(), 1u);
  EXPECT_EQ(ended[0].bytes.size(), LineCutter::KeptBytes);
  EXPECT_FALSE(ended[0].cut);
}

// The recorder keeps every line the cutter ended, the open one last.
TEST(SerialRecorder, KeepsEveryLineAndTheOneStillOpen) {
  SerialRecorder recorder;
  EXPECT_EQ(recorder.Take(" 13.45", {5, 1}), 0u);
  ASSERT_EQ(recorder.Lines().size(), 1u);
  EXPECT_FALSE(recorder.Lines()[0].Ended());
  EXPECT_EQ(recorder.Take("12\r\r 13", {6, 2}), 2u);
  EXPECT_EQ(recorder.Take(".4514\r", {7, 3}), 1u);
  EXPECT_EQ(recorder.Bytes(), " 13.4512\r\r 13.4514\r");
  EXPECT_EQ(recorder.EndedLines(), 3u);
  const std::vector<ReceivedLine>& lines = recorder.Lines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].bytes, " 13.4512\r");
  EXPECT_EQ(lines[0].firstByte.tv_sec, 5);
  EXPECT_EQ(lines[1].bytes, "\r");
  EXPECT_EQ(lines[2].bytes, " 13.4514\r");
  EXPECT_EQ(lines[2].firstByte.tv_sec, 6);
}

}  // namespace
}  // namespace zorvek::vcalc
