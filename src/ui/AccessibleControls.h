#pragma once

// Lets screen readers see the picture buttons as push buttons and "Saiba mais" as a link,
// each with its name and a press action. Call once, after the application object exists.
void installAccessibleControls();
