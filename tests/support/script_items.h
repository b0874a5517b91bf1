// Key-script items written out by hand, for tests that build or expect a parsed script.
#pragma once

#include "platform/headless/headless_platform.h"

namespace guess::testing {

inline ScriptItem Char(unsigned char c) { return {ScriptItem::Kind::Key, {KeyKind::Character, c}, 0}; }
inline ScriptItem Key(KeyKind kind) { return {ScriptItem::Kind::Key, {kind, 0}, 0}; }
inline ScriptItem Until(ScriptItem::Kind kind) { return {kind, {}, 0}; }
inline ScriptItem Wait(Tick ticks) { return {ScriptItem::Kind::Wait, {}, ticks}; }

}  // namespace guess::testing
