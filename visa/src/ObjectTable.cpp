/*
 * Hands out and resolves process-wide VISA handles under one mutex. Lookups return a shared_ptr,
 * so an object stays alive while a caller holds it even after its handle is removed, and remove
 * takes out a whole ownership tree in one locked step.
 */
#include "ObjectTable.h"

namespace vantrelvisa {

ObjectTable& ObjectTable::instance() {
    static ObjectTable table;
    return table;
}

ViObject ObjectTable::add(std::shared_ptr<VisaObject> object) {
    std::lock_guard lock(mutex_);
    // Skips 0 if the counter ever wraps, so 0 is never handed out.
    if (nextHandle_ == 0) nextHandle_ = 1;
    ViObject handle = nextHandle_++;
    objects_.emplace(handle, std::move(object));
    return handle;
}

std::shared_ptr<VisaObject> ObjectTable::find(ViObject handle) const {
    std::lock_guard lock(mutex_);
    auto it = objects_.find(handle);
    return it == objects_.end() ? nullptr : it->second;
}

std::shared_ptr<Session> ObjectTable::instrument(ViObject handle) const {
    auto object = find(handle);
    if (!object || object->kind != VisaObject::Kind::instrument) return nullptr;
    return object->session;
}

bool ObjectTable::isManager(ViObject handle) const {
    auto object = find(handle);
    return object && object->kind == VisaObject::Kind::resourceManager;
}

std::vector<std::shared_ptr<VisaObject>> ObjectTable::remove(ViObject handle) {
    std::lock_guard lock(mutex_);
    std::vector<std::shared_ptr<VisaObject>> removed;
    auto it = objects_.find(handle);
    if (it == objects_.end()) return removed;
    removed.push_back(it->second);
    objects_.erase(it);
    // Owners come before what they own: a manager, its sessions, their event contexts.
    std::vector<ViObject> owners{handle};
    // Owners wait on a stack: each one popped is compared with every remaining entry, and the
    // children found go onto the stack so that their own children follow them; each owned object
    // therefore lands after its owner in removed.
    while (!owners.empty()) {
        ViObject owner = owners.back();
        owners.pop_back();
        for (auto child = objects_.begin(); child != objects_.end();) {
            if (child->second->manager == owner) {
                owners.push_back(child->first);
                removed.push_back(child->second);
                child = objects_.erase(child);
            } else {
                ++child;
            }
        }
    }
    return removed;
}

}  // namespace vantrelvisa
