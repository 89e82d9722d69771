// The sprite engine component: owns an engine and follows the display it is bound to.
#include "valdrune/dx/Display.h"
#include "valdrune/graphics/Surface.h"
#include "valdrune/sprite/DXSprite.h"

namespace vd {

const TClassInfo& TCustomDXSpriteEngine::StaticClass() {
  static const TClassInfo info =
      TClassBuilder<TCustomDXSpriteEngine>("TCustomDXSpriteEngine", &TComponent::StaticClass())
          .Build();
  return info;
}

const TClassInfo& TDXSpriteEngine::StaticClass() {
  static const TClassInfo info =
      TClassBuilder<TDXSpriteEngine>("TDXSpriteEngine", &TCustomDXSpriteEngine::StaticClass())
          .Creatable()
          .Component("DXDraw", &TCustomDXSpriteEngine::DXDraw, &TCustomDXSpriteEngine::SetDXDraw)
          .Build();
  return info;
}

TCustomDXSpriteEngine::TCustomDXSpriteEngine(TComponent* owner)
    : TComponent(owner), engine_(std::make_unique<TSpriteEngine>(nullptr)) {}

TCustomDXSpriteEngine::~TCustomDXSpriteEngine() {
  SetDXDraw(nullptr);
  engine_.reset();
}

void TCustomDXSpriteEngine::SetDXDraw(TCustomDXDraw* dxdraw) {
  if (TCustomDXDraw* old = dxdraw_) {
    // An initialised display answers with its finalised notice: the engine loses the surface.
    old->UnRegisterNotifyEvent(this);
    RemoveFreeNotification(old);
    dxdraw_ = nullptr;
  }
  dxdraw_ = dxdraw;
  if (dxdraw_) {
    // Hear of the display's destruction whoever owns it.
    FreeNotification(dxdraw_);
    // An initialised display answers with its initialised notice: the engine gets the surface.
    dxdraw_->RegisterNotifyEvent(this);
  }
}

void TCustomDXSpriteEngine::Draw() {
  if (dxdraw_ && dxdraw_->Initialized()) engine_->Draw();
}

void TCustomDXSpriteEngine::Move(int32_t moveCount) {
  engine_->Move(moveCount);
}

void TCustomDXSpriteEngine::RemoveDead() {
  engine_->RemoveDead();
}

void TCustomDXSpriteEngine::DXDrawNotify(TCustomDXDraw& sender, TDXDrawNotifyType type) {
  if (&sender != dxdraw_) return;
  switch (type) {
    case TDXDrawNotifyType::dxntInitialize:
      engine_->SetSurface(sender.Surface());
      break;
    case TDXDrawNotifyType::dxntFinalize:
      engine_->SetSurface(nullptr);
      break;
    case TDXDrawNotifyType::dxntDestroying:
      SetDXDraw(nullptr);
      break;
    default:
      break;
  }
}

void TCustomDXSpriteEngine::Notification(TComponent* component, TOperation operation) {
  TComponent::Notification(component, operation);
  // A display that is really going away has already said so (dxntDestroying) from its own
  // destructor and been unbound; a notice that still finds it bound comes while it is
  // whole (its owner removing or about to destroy it), so unbinding can still talk to it.
  if (operation == TOperation::opRemove && component && component == dxdraw_) SetDXDraw(nullptr);
}

}  // namespace vd
