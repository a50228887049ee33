#pragma once
// Releasing a JSON-like value tree in constant stack depth: a destructor
// that let each container destroy its children would recurse once per level
// and overflow the stack on deeply nested input.
#include <vector>

namespace platform::json {

// Moves every descendant of `value` onto a heap stack and destroys them one
// by one, so that each destroyed value is already childless, or nests only
// a bounded depth further. `move_children` (Value&, std::vector<Value>&
// stack) appends the value's children (array elements, object member
// values; at least every one that nests deeper than it can release
// directly) to the end of the stack in one step, releases whatever else its
// containers own (member keys), and leaves the value without children; it
// does nothing for scalars.
//
// Call it first in the tree type's destructor: the destructor of each popped
// value then finds nothing to do. Scalars and empty containers allocate no
// stack.
template <typename Value, typename MoveChildren>
void drop_json_value_iteratively(Value& value, MoveChildren&& move_children) {
  std::vector<Value> stack;
  move_children(value, stack);
  while (!stack.empty()) {
    Value taken = std::move(stack.back());
    stack.pop_back();
    move_children(taken, stack);
  }
}

}  // namespace platform::json
