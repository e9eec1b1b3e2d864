#pragma once
// Everything of the headless window layer in one include.

#include "ui/control.h"
#include "ui/dialogs.h"
#include "ui/forms.h"
#include "ui/graph.h"
#include "ui/grid.h"
#include "ui/loop.h"
#include "ui/peer.h"
#include "ui/types.h"
#include "ui/window.h"
