// KvMaterialStack: growable list of material pointers, used for the
// materials that enclose a point (the camera primes its channels with it).
#ifndef VADODURIV_SCENE_MATERIAL_STACK_H
#define VADODURIV_SCENE_MATERIAL_STACK_H

class KvMaterial;

class KvMaterialStack {
 public:
  KvMaterialStack();
  ~KvMaterialStack();

  // Sets the number of entries; grows in steps of 16 while it holds entries.
  void SetSize(long n);
  long GetSize() const { return count; }
  long GetCapacity() const { return capacity; }
  KvMaterial *&operator[](long i) { return data[i]; }
  KvMaterial *operator[](long i) const { return data[i]; }
  void Add(KvMaterial *material);

  KvMaterial **data;
  long count;
  long capacity;

 private:
  KvMaterialStack(const KvMaterialStack &) = delete;
  KvMaterialStack &operator=(const KvMaterialStack &) = delete;
};

#endif
