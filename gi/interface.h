// KvInterface: an engine the scene owns by type name that carries global
// state (settings, caches, per-path values); KvInterfaceFactory, the base of
// the interface factories.
#ifndef VADODURIV_GI_INTERFACE_H
#define VADODURIV_GI_INTERFACE_H

class KvArgList;
class KvScene;

class KvInterface {
 public:
  KvInterface() {}
  virtual ~KvInterface();
  // The type name under which the scene registers the interface.
  virtual const char *GetName() const = 0;
  // Called at every scene preparation, before every other element.
  virtual void Init() = 0;

 private:
  KvInterface(const KvInterface &) = delete;
  KvInterface &operator=(const KvInterface &) = delete;
};

class KvInterfaceFactory {
 public:
  explicit KvInterfaceFactory(KvScene *scene_) : scene(scene_) {}
  virtual ~KvInterfaceFactory();
  virtual KvInterface *Create(const KvArgList &args) = 0;

  KvScene *scene;
};

#endif
