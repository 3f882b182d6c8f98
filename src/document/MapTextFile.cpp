#include "MapTextFile.h"
