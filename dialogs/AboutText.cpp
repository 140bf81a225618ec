/*
 * Gives the about box the name and version text that UserAgent() builds.
 */
#include "dialogs/AboutText.h"

#include "net/WireForm.h"

std::string AboutVersionText()
{
    return UserAgent();
}
