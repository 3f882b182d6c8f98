#include "MapInfo.h"
