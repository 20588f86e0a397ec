#include "app/list/editor_keys.h"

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
  // For terminals where Alt does not reach the program.
  keys.AddKey(kKeyInsert, kCommandInsert);
  keys.AddKey(kKeyDelete, kCommandDelete);
  keys.AddKey(kKeyCtrlL, kCommandClear);
  keys.AddKey(kKeyF1, kCommandHelp);
  keys.AddKey(CharacterKey('?'), kCommandHelp);
  keys.AddKey(CharacterKey('/'), kCommandFind);
  keys.AddKey(kKeyCtrlF, kCommandFind);
  keys.AddKey(kKeyF3, kCommandFindNext);
  keys.AddKey(kKeyF2, kCommandPreview);
  keys.AddKey(kKeyProcessClicked, kCommandProcessClicked);
  for (int digit = 0; digit <= 9; ++digit) {
    keys.AddKey(CharacterKey(static_cast<uint8_t>('0' + digit)), kCommandDigit0 + digit);
  }
  return keys;
}

}  // namespace talvorn
