#pragma once
// A tree is a list whose rows are TreeNodes. A node knows its parent node
// and child nodes; all nodes are rows of the one TreeView, indented by their
// level, and the children of a collapsed node are hidden. A click on the
// expander toggles a node; a double click raises "treeitemdbclick" from the
// node; clicks and selection behave as in a List.

#include <vector>

#include "ui/list.h"

namespace pelmora::ui {

class TreeView;

class TreeNode : public ListContainerElement {
 public:
  explicit TreeNode(QWidget* parent = nullptr);
  ~TreeNode() override;
  std::string GetClass() const override { return "TreeNodeUI"; }

  TreeNode* GetParentNode() const { return parentNode_; }
  int GetChildCount() const { return static_cast<int>(children_.size()); }
  TreeNode* GetChildNode(int index) const;
  int GetLevel() const;
  TreeView* GetTreeView() const;

  // Appends a child node (ownership passes to the tree view's rows).
  bool AddChildNode(TreeNode* child);
  // Removes and deletes the node's children, then nothing else.
  void RemoveChildNodes();
  bool IsExpanded() const { return expanded_; }
  void SetExpanded(bool expanded);

 protected:
  bool ApplyAttribute(const std::string& n, std::string_view v) override;
  void PaintText(QPainter& p) override;
  void LayoutItems(const QRect& inner) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void OnDoubleClick(const QPoint& pos) override;

 private:
  friend class TreeView;
  int Indent() const;
  TreeNode* LastDescendant();
  void UpdateChildVisibility();
  TreeNode* parentNode_ = nullptr;
  std::vector<TreeNode*> children_;
  bool expanded_ = true;
};

class TreeView : public List {
 public:
  using List::List;
  std::string GetClass() const override { return "TreeViewUI"; }

  // Adds a top-level node (parent null) or a child of parent.
  bool AddNode(TreeNode* node, TreeNode* parent = nullptr);
  // Removes a node with its descendants.
  bool RemoveNode(TreeNode* node);
  // Top-level nodes in order.
  std::vector<TreeNode*> RootNodes() const;
};

}  // namespace pelmora::ui
