#include "hmi/hmi_placeholders.h"
