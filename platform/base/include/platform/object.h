// CObject and run-time classes: class names, schemas, dynamic creation and the
// registry by class name that archives use to create the objects they read.
#pragma once

#include "platform/types.h"

class CObject;
class CArchive;
class CRuntimeClass;

// A schema with this bit set is versionable: an archive reading an older (or
// newer) schema of the class lets the object see it through
// CArchive::GetObjectSchema instead of refusing it. The bit is not stored.
#define VERSIONABLE_SCHEMA 0x80000000u

// The schema of classes that cannot be archived.
#define PF_SCHEMA_NONE 0xFFFFu

class CRuntimeClass {
 public:
  LPCSTR m_lpszClassName;
  int m_nObjectSize;
  UINT m_wSchema;                   // PF_SCHEMA_NONE for classes that are not archivable
  CObject* (*m_pfnCreateObject)();  // null for classes that cannot be created
  // The base class through a function, so that no class record depends on
  // another being initialised first (nor on which library holds it).
  CRuntimeClass* (*m_pfnGetBaseClass)();

  CRuntimeClass* GetBaseClass() const { return m_pfnGetBaseClass ? m_pfnGetBaseClass() : nullptr; }
  // A new object of the class; null when the class is not creatable.
  // Inline: the views make a record through it for nearly every element.
  CObject* CreateObject() const { return m_pfnCreateObject ? m_pfnCreateObject() : nullptr; }
  // Whether this class is pBaseClass or derives from it.
  BOOL IsDerivedFrom(const CRuntimeClass* pBaseClass) const;

  // The registered class of that name (names compare exactly), or null.
  static CRuntimeClass* FromName(LPCSTR lpszClassName);

  // The class record of the archive format: the schema (16 bits), the name's
  // length (16 bits) and the name's bytes.
  void Store(CArchive& ar) const;
  // Reads a class record; returns the registered class, or null when the name
  // is unknown or too long (64 bytes or more). *pwSchemaNum gets the schema read.
  static CRuntimeClass* Load(CArchive& ar, UINT* pwSchemaNum);
};

// Registration by class name. Every IMPLEMENT_* macro places one of these in
// the library that defines the class, so a shared library registers its classes
// when it is loaded and takes them out again when it is unloaded.
struct PfClassInit {
  explicit PfClassInit(CRuntimeClass* pClass);
  ~PfClassInit();
  PfClassInit(const PfClassInit&) = delete;
  PfClassInit& operator=(const PfClassInit&) = delete;
  CRuntimeClass* m_pClass;
};

class CObject {
 public:
  virtual CRuntimeClass* GetRuntimeClass() const;
  virtual ~CObject() = default;
  // Writes or reads the object's fields; CObject itself has none.
  virtual void Serialize(CArchive& ar);
  virtual void AssertValid() const;

  BOOL IsSerializable() const { return GetRuntimeClass()->m_wSchema != PF_SCHEMA_NONE; }
  BOOL IsKindOf(const CRuntimeClass* pClass) const;

  static CRuntimeClass classCObject;
  static CRuntimeClass* GetThisClass() { return &classCObject; }
  typedef CObject PfThisClass;

 protected:
  CObject() = default;

 public:
  // Objects are not copied through CObject; a class that can be copied says so itself.
  CObject(const CObject&) = delete;
  CObject& operator=(const CObject&) = delete;
};

#define RUNTIME_CLASS(class_name) (class_name::GetThisClass())

// Declarations inside a class. They leave the class in public access.
#define DECLARE_DYNAMIC(class_name)                \
 public:                                           \
  static CRuntimeClass class##class_name;          \
  static CRuntimeClass* GetThisClass();            \
  CRuntimeClass* GetRuntimeClass() const override; \
  typedef class_name PfThisClass;

#define DECLARE_DYNCREATE(class_name) \
  DECLARE_DYNAMIC(class_name)         \
  static CObject* CreateObject();

#define DECLARE_SERIAL(class_name) DECLARE_DYNCREATE(class_name)

// Definitions, at namespace scope in one source file.
#define PF_IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, wSchema, pfnNew)                                        \
  CRuntimeClass class_name::class##class_name = {#class_name, (int)sizeof(class_name), (UINT)(wSchema), pfnNew,        \
                                                 +[]() -> CRuntimeClass* { return base_class_name::GetThisClass(); }}; \
  CRuntimeClass* class_name::GetThisClass() { return &class_name::class##class_name; }                                 \
  CRuntimeClass* class_name::GetRuntimeClass() const { return &class_name::class##class_name; }                        \
  static const PfClassInit pf_class_init_##class_name(&class_name::class##class_name);

#define IMPLEMENT_DYNAMIC(class_name, base_class_name) \
  PF_IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, PF_SCHEMA_NONE, nullptr)

#define IMPLEMENT_DYNCREATE(class_name, base_class_name)         \
  CObject* class_name::CreateObject() { return new class_name; } \
  PF_IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, PF_SCHEMA_NONE, class_name::CreateObject)

#define IMPLEMENT_SERIAL(class_name, base_class_name, wSchema)   \
  CObject* class_name::CreateObject() { return new class_name; } \
  PF_IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, wSchema, class_name::CreateObject)
