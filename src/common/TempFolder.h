#pragma once

#include <QString>

// PastaTemporaria: the user's temporary folder with a trailing separator, or the empty
// text when the platform reports none.
QString PastaTemporaria();
