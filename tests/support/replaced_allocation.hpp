// The global allocation and deallocation functions of a test binary that
// counts or fails allocations.  The source that includes it (one source of
// the binary, at namespace scope) defines before the include:
//   void on_allocation(std::size_t size);  // may throw std::bad_alloc to fail it
//   void on_release(void* p) noexcept;      // p may be null
#pragma once

#include <cstddef>
#include <cstdlib>
#include <new>

namespace replaced_allocation {

inline void* allocate(std::size_t size) {
    on_allocation(size);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}

inline void* allocate_aligned(std::size_t size, std::align_val_t alignment) {
    on_allocation(size);
    const std::size_t align = static_cast<std::size_t>(alignment);
    const std::size_t rounded = ((size ? size : 1) + align - 1) / align * align;
    if (void* p = std::aligned_alloc(align, rounded)) return p;
    throw std::bad_alloc();
}

inline void release(void* p) noexcept {
    on_release(p);
    std::free(p);
}

}  // namespace replaced_allocation

void* operator new(std::size_t size) { return replaced_allocation::allocate(size); }
void* operator new[](std::size_t size) { return replaced_allocation::allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return replaced_allocation::allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return replaced_allocation::allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new(std::size_t size, std::align_val_t alignment) { return replaced_allocation::allocate_aligned(size, alignment); }
void* operator new[](std::size_t size, std::align_val_t alignment) { return replaced_allocation::allocate_aligned(size, alignment); }
void operator delete(void* p) noexcept { replaced_allocation::release(p); }
void operator delete[](void* p) noexcept { replaced_allocation::release(p); }
void operator delete(void* p, std::size_t) noexcept { replaced_allocation::release(p); }
void operator delete[](void* p, std::size_t) noexcept { replaced_allocation::release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { replaced_allocation::release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { replaced_allocation::release(p); }
void operator delete(void* p, std::align_val_t) noexcept { replaced_allocation::release(p); }
void operator delete[](void* p, std::align_val_t) noexcept { replaced_allocation::release(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { replaced_allocation::release(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { replaced_allocation::release(p); }
