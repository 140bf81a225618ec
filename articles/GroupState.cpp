/*
 * Creates and destroys the group state where its owned types are complete.
 */
#include "articles/GroupState.h"

#include "model/CacheBox.h"
#include "model/Folder.h"

TGroupState::TGroupState() : GroupCopy(std::make_unique<TGrpInfo>()) {}

TGroupState::~TGroupState() = default;
