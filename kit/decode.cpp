#include "kit/decode.h"
