#include "driver/program_keys.h"

namespace talvorn {

PickKeys MakeProgramKeyTable() {
  PickKeys keys;
  keys.AddKey(kKeySpace, kCommandTag);
  keys.AddKey(ExtendedKey(0x17), kCommandInsert);  // Alt-I
  keys.AddKey(ExtendedKey(0x20), kCommandDelete);  // Alt-D
  keys.AddKey(ExtendedKey(0x2E), kCommandClear);   // Alt-C
  keys.AddKey(kKeyF10, kCommandProcess);
  // Enter would select; processing is asked for with F10 only.
  keys.AddKey(kKeyEnter, kPickNone);
  return keys;
}

}  // namespace talvorn
