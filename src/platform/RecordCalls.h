#pragma once
// For tests: the operations made on records and on the services around them,
// in the order they were made, noted only while recording is on.

#include <string>
#include <vector>

namespace pane::record_calls {

void setRecording(bool on);
void note(std::string call);
// The calls noted since the last take, which empties the list.
std::vector<std::string> take();

} // namespace pane::record_calls
