#include "core/panel_core.h"
