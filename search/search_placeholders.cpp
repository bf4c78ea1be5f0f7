#include "search/search_placeholders.h"
