#pragma once
// The run sequence installs the editor's key table at start-up; the table and its
// commands belong to the editor.
#include "app/list/editor_keys.h"
