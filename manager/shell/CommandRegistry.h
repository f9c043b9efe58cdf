#pragma once
// The manager's commands, keyed by their numeric ids: who owns each (the frame
// or one of its views), its enable rule, and one QAction per command that the
// menus, toolbars and shortcuts share. Executing a command and asking for its
// state both go through the owner: the frame's own handlers, or the view that
// the resolver names (none: the command is disabled and does nothing). Enable
// rules run when a menu is about to show and on the frame's short timer.
// GUI thread only.
#include <QList>
#include <QObject>

#include <functional>
#include <map>
#include <span>

#include "manager/shell/CommandTarget.h"

class QAction;

enum class ECommandOwner {
  kFrame,
  kTreeView,
  kItemView,
  kFocusedView,  // the folder tree while it has the focus, else the item list
  kDevicesView,
  kRendererView,
  kPlaylistView,
};

enum class EEnableRule {
  kAlways,           // no rule: always enabled (a frame command needs its handler)
  kFrameRule,        // the frame's own rule
  kViewRule,         // the owner view's rule; disabled without the view
  kViewRuleInFront,  // as kViewRule, and only while the Devices pane is the front tab
  kNever,            // always disabled
};

struct CCommandSpec {
  int firstId;
  int lastId;  // firstId for a single command
  ECommandOwner owner;
  EEnableRule rule;
};

class CCommandRegistry : public QObject {
  Q_OBJECT
public:
  using Handler = std::function<void(int id)>;
  using UpdateHandler = std::function<void(int id, CCommandState& state)>;
  using TargetResolver = std::function<ICommandTarget*(ECommandOwner owner)>;
  using Gate = std::function<bool()>;
  // Sets the texts of a new action.
  using Texts = std::function<void(QAction* action, int id)>;

  // The property of every command action that holds its id.
  static constexpr const char* kIdProperty = "vxmCommand";
  // The property that holds why a command action is disabled ("" when it says nothing).
  static constexpr const char* kReasonProperty = "vxmReason";

  explicit CCommandRegistry(QObject* parent = nullptr);

  // Every command of the manager's window, in id order.
  static std::span<const CCommandSpec> Table();
  // The entry covering `id`; null for an unknown id.
  static const CCommandSpec* Spec(int id);

  // The shared action of `id`, made (with its texts) on first use; null for an unknown id.
  QAction* Action(int id);
  // A new action of `id` owned by `parent` (the items of a list control).
  QAction* MakeAction(int id, QObject* parent);
  // Every shared action made so far.
  QList<QAction*> Actions() const;

  // The frame's handler and rule of a frame command (a range is keyed by its first id).
  void SetHandler(int id, Handler handler);
  void SetUpdateHandler(int id, UpdateHandler handler);
  void SetTargetResolver(TargetResolver resolver) { m_resolver = std::move(resolver); }
  // Whether the Devices pane is the front tab of its container.
  void SetDevicesGate(Gate gate) { m_devicesInFront = std::move(gate); }
  void SetTexts(Texts texts) { m_texts = std::move(texts); }

  // The enable rule's answer for `id`.
  CCommandState State(int id, CStateButton* control = nullptr);
  // Carries out `id` when its rule enables it.
  void Execute(int id);
  // Runs the rules of the command actions among `actions` (others are skipped).
  void UpdateActions(const QList<QAction*>& actions);
  // Runs the rule of one command action: its enable state, and where the rule
  // tells why it is disabled, that reason as its tooltip and status text.
  void UpdateAction(QAction* action);
  // `reason` as the action's tooltip and status text; "" gives it its own back.
  static void ShowReason(QAction& action, const QString& reason);

Q_SIGNALS:
  // A command ran (after its handler or view returned).
  void Executed(int id);

private:
  static constexpr const char* kOwnTipProperty = "vxmOwnTip";
  static constexpr const char* kOwnPromptProperty = "vxmOwnPrompt";

  ICommandTarget* Target(const CCommandSpec& spec) const;
  QAction* NewAction(int id, QObject* parent);

  std::map<int, QAction*> m_actions;
  std::map<int, Handler> m_handlers;
  std::map<int, UpdateHandler> m_updates;
  TargetResolver m_resolver;
  Gate m_devicesInFront;
  Texts m_texts;
};
