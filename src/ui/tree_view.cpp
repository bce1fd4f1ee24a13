/*
 * Keeps a tree as the flat rows of one TreeView. Every node is a row of the list, and the
 * parentNode_ and children_ links record the hierarchy. AddNode puts a new child right after its
 * parent's whole subtree, so each subtree stays one unbroken run of rows, and RemoveNode takes
 * descendants out first. Visibility follows expansion down the links. Each row shifts its text and
 * child controls right by Indent(), which leaves an expander column where the node paints a
 * triangle and handles clicks itself.
 */
#include "ui/tree_view.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>

namespace pelmora::ui {

namespace {
constexpr int kIndentStep = 16;
constexpr int kExpanderWidth = 18;
}  // namespace

TreeNode::TreeNode(QWidget* parent) : ListContainerElement(parent) {}

TreeNode::~TreeNode() {
  // A node deleted on its own leaves its parent's list; its children become
  // top-level nodes rather than point at it.
  if (parentNode_) {
    auto& sib = parentNode_->children_;
    sib.erase(std::remove(sib.begin(), sib.end(), this), sib.end());
  }
  for (TreeNode* c : children_) c->parentNode_ = nullptr;
}

TreeNode* TreeNode::GetChildNode(int index) const {
  if (index < 0 || index >= GetChildCount()) return nullptr;
  return children_[index];
}

// Counts ancestors: a top-level node is level 0 and a grandchild is level 2.
int TreeNode::GetLevel() const {
  int level = 0;
  for (TreeNode* p = parentNode_; p; p = p->parentNode_) ++level;
  return level;
}

TreeView* TreeNode::GetTreeView() const { return dynamic_cast<TreeView*>(GetOwner()); }

// At level 2 this gives 2*16+18 = 50 pixels, and the last 18 of them (x 32 to 49) form the
// expander column.
int TreeNode::Indent() const { return GetLevel() * kIndentStep + kExpanderWidth; }

// Follows the last child down to a leaf. A node without children is its own last descendant, so
// its own row is the one that new children go after.
TreeNode* TreeNode::LastDescendant() {
  TreeNode* n = this;
  while (!n->children_.empty()) n = n->children_.back();
  return n;
}

bool TreeNode::AddChildNode(TreeNode* child) {
  TreeView* tree = GetTreeView();
  if (!tree || !child) return false;
  return tree->AddNode(child, this);
}

void TreeNode::RemoveChildNodes() {
  TreeView* tree = GetTreeView();
  if (!tree) return;
  // Iterates over a copy because each RemoveNode call erases that child from children_.
  auto children = children_;
  for (TreeNode* c : children) tree->RemoveNode(c);
}

void TreeNode::SetExpanded(bool expanded) {
  expanded_ = expanded;
  UpdateChildVisibility();
  update();
}

void TreeNode::UpdateChildVisibility() {
  // Each child's visibility is set before the recursion, so a hidden or collapsed ancestor hides
  // its whole subtree.
  bool show = IsVisible() && expanded_;
  for (TreeNode* c : children_) {
    c->SetVisible(show);
    c->UpdateChildVisibility();
  }
}

bool TreeNode::ApplyAttribute(const std::string& n, std::string_view v) {
  if (n == "expanded") {
    SetExpanded(ParseBool(v));
    return true;
  }
  return ListContainerElement::ApplyAttribute(n, v);
}

void TreeNode::LayoutItems(const QRect& inner) {
  // Child controls of the row start after the indent and expander.
  ListContainerElement::LayoutItems(inner.adjusted(Indent(), 0, 0, 0));
}

void TreeNode::PaintText(QPainter& p) {
  int indent = Indent();
  if (!children_.empty()) {
    // Expander triangle: right when collapsed, down when expanded.
    QPointF c(indent - kExpanderWidth / 2.0, height() / 2.0);
    QPainterPath tri;
    if (expanded_) {
      tri.moveTo(c + QPointF(-4, -2));
      tri.lineTo(c + QPointF(4, -2));
      tri.lineTo(c + QPointF(0, 3));
    } else {
      tri.moveTo(c + QPointF(-2, -4));
      tri.lineTo(c + QPointF(3, 0));
      tri.lineTo(c + QPointF(-2, 4));
    }
    tri.closeSubpath();
    p.fillPath(tri, StateTextColor());
  }
  if (GetText().empty()) return;
  p.setFont(ControlFont());
  p.setPen(StateTextColor());
  p.drawText(TextRect().adjusted(indent, 0, 0, 0), TextFlags(), QString::fromStdString(GetText()));
}

void TreeNode::mouseReleaseEvent(QMouseEvent* event) {
  int x = static_cast<int>(event->position().x());
  int indent = Indent();
  // At level 0, a left release at x 0 to 17 on a node with children toggles it and is consumed
  // here instead of reaching the list item handling.
  if (event->button() == Qt::LeftButton && !children_.empty() && x >= indent - kExpanderWidth && x < indent) {
    pushed_ = false;
    SetExpanded(!expanded_);
    event->accept();
    return;
  }
  ListContainerElement::mouseReleaseEvent(event);
}

void TreeNode::OnDoubleClick(const QPoint&) { SendNotify(notify::kTreeItemDbClick); }

bool TreeView::AddNode(TreeNode* node, TreeNode* parent) {
  if (!node) return false;
  int index = GetCount();
  if (parent) {
    if (parent->GetOwner() != this) return false;
    // The position is taken before node joins children_. With the parent at row 2 and its
    // descendants at rows 3 and 4, the new node goes to row 5, just after the subtree.
    index = GetItemIndex(parent->LastDescendant()) + 1;
    parent->children_.push_back(node);
    node->parentNode_ = parent;
  }
  if (!AddAt(node, index)) return false;
  // Top-level nodes keep their own visibility, while a child starts hidden under a collapsed or
  // hidden parent.
  if (parent) node->SetVisible(parent->IsVisible() && parent->IsExpanded());
  return true;
}

bool TreeView::RemoveNode(TreeNode* node) {
  if (!node || node->GetOwner() != this) return false;
  // Children are removed first, each through RemoveNode, so descendants leave the rows and their
  // links before the node does. The copy stays valid while they erase themselves from children_.
  auto children = node->children_;
  for (TreeNode* c : children) RemoveNode(c);
  if (TreeNode* p = node->parentNode_) {
    auto& sib = p->children_;
    sib.erase(std::remove(sib.begin(), sib.end(), node), sib.end());
  }
  return Remove(node);
}

std::vector<TreeNode*> TreeView::RootNodes() const {
  std::vector<TreeNode*> out;
  for (int i = 0; i < GetCount(); ++i) {
    auto* n = dynamic_cast<TreeNode*>(GetItemAt(i));
    // Collects rows that have no parent node, in row order, including nodes left without a parent
    // when their parent was deleted.
    if (n && !n->GetParentNode()) out.push_back(n);
  }
  return out;
}

}  // namespace pelmora::ui
