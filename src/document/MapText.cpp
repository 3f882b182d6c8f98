#include "MapText.h"
