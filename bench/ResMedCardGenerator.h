#pragma once

#include <QString>

// Lays out a card as a ResMed AirSense 10 writes it: the identification files, STR.edf,
// SETTINGS/ and one DATALOG/YYYYMMDD/ folder per night with its four recordings and their
// checksums. 90 nights come to about 800 files and 300 MB. Returns the number of files.
int generateResMedCard(const QString &root, int nights);
