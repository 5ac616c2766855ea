#pragma once

// Gives Qt's own texts (the buttons of the message and input boxes) their Brazilian
// Portuguese translation, carried inside the program, whatever the system's language and
// whether or not the system has Qt's translations. Call once, after the application object
// exists.
void installPortugueseTexts();
