// T_list.h: TCList, the doubly linked list with an iteration cursor.
// Foundation library. Nodes come from new (a failure raises std::bad_alloc); values are copied
// in and owned by their node (a list of pointers owns only the pointers). No lock.
#pragma once

#include "sys/dbg_console.h"

template <class T> class TCList
{
  public:
	struct node
	{
		node *prev;
		node *next;
		T value;
	};

	node *m_head = nullptr;
	node *m_tail = nullptr;
	node *m_cur = nullptr; // the node GetNext returns next; null when the iteration is over
	int m_count = 0;

	TCList() = default;
	// Copies hold copies of the values in the same order; the copy's cursor is null.
	TCList(const TCList &other) { CopyFrom(other); }
	TCList &operator=(const TCList &other)
	{
		if (this != &other) {
			RemoveAll();
			CopyFrom(other);
		}
		return *this;
	}
	virtual ~TCList() { RemoveAll(); }

	int Count() const { return m_count; }

	// Links a copy of `value` after the tail. When the cursor was null it points at the new
	// node, so an iteration that had reached the end continues with it.
	bool AddTail(const T &value)
	{
		node *n = new node{m_tail, nullptr, value};
		Link(n);
		if (!m_cur)
			m_cur = n;
		return true;
	}
	// Links a default-constructed value at the tail and returns it; the cursor is untouched.
	T *AddNew()
	{
		node *n = new node{m_tail, nullptr, T()};
		Link(n);
		return &n->value;
	}

	// First value, cursor on the second; null (and cursor null) when empty.
	T *GetFirst()
	{
		if (!m_head) {
			m_cur = nullptr;
			return nullptr;
		}
		m_cur = m_head->next;
		return &m_head->value;
	}
	// The cursor's value, cursor moved on; null when the iteration is over.
	T *GetNext()
	{
		if (!m_cur)
			return nullptr;
		node *n = m_cur;
		m_cur = n->next;
		return &n->value;
	}
	// Last value, cursor null; null when empty.
	T *GetLast()
	{
		m_cur = nullptr;
		return m_tail ? &m_tail->value : nullptr;
	}

	// Unlinks and destroys the node holding the value at `p` (head and cursor move to its
	// next node, tail to its previous one). False, with one error line, when no node holds p.
	bool Remove(T *p)
	{
		node *n = m_head;
		while (n && &n->value != p)
			n = n->next;
		if (!n) {
			S_ConsolePrintfE("2TCList<T>::Remove()#####################################hmmm\n");
			return false;
		}
		if (n->prev)
			n->prev->next = n->next;
		else
			m_head = n->next;
		if (n->next)
			n->next->prev = n->prev;
		else
			m_tail = n->prev;
		if (m_cur == n)
			m_cur = n->next;
		delete n;
		m_count--;
		return true;
	}

	// Destroys every value from the head on; the list is empty.
	void RemoveAll()
	{
		node *n = m_head;
		while (n) {
			node *next = n->next;
			delete n;
			n = next;
		}
		m_head = m_tail = m_cur = nullptr;
		m_count = 0;
	}

  private:
	void CopyFrom(const TCList &other)
	{
		for (const node *n = other.m_head; n; n = n->next)
			Link(new node{m_tail, nullptr, n->value});
	}
	void Link(node *n)
	{
		if (m_tail)
			m_tail->next = n;
		else
			m_head = n;
		m_tail = n;
		m_count++;
	}
};
