/*
 * Registers the meta type once and lends out the record inside a variant, valid only while that
 * variant lives unchanged.
 */
#include "platform/dxva/dxenginectx.h"

#include <QVariant>

int RegisterDxEngineCtx()
{
    static const int id = qRegisterMetaType<dxengine_ctx>("dxengine_ctx");
    return id;
}

const dxengine_ctx* DxEngineCtxOf(const QVariant& variant)
{
    if (!variant.isValid() || variant.metaType().id() != RegisterDxEngineCtx())
        return nullptr;
    return static_cast<const dxengine_ctx*>(variant.constData());
}
